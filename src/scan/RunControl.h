#pragma once
// The scan run and its run control: the Test action, Pop and its stages,
// InitialState, PauseRun, the second button, Esc, the mode list's events,
// closing, and AddPseudoprime.
//
// Flow of one run:  Command1 click -> TestAction -> Pop: read and check the
// range -> InitialState -> for curN = startN .. endN: candidate filter ->
// Fermat test -> LogB and Root sampling -> one of the three outcomes (composite
// entry, rejection path, acceptance path) -> yield -> stop or FitListWidths.

namespace ui {
class Form1;
}

namespace scan {

/// Click of Command1 (the default button; Enter presses it). Ignored while a
/// run is in progress: a Test press handled inside a yield of the run would
/// otherwise start a second Pop nested inside the first.
void TestAction(ui::Form1& form);
/// The scan run over the range of txStart and txEnd.
void Pop(ui::Form1& form);
/// Prepares a run: Timer1 on, one clock tick, fresh-run labels and start tick
/// or the resume point.
void InitialState(ui::Form1& form);
/// Requests a stop after the current number.
void PauseRun(ui::Form1& form);
/// Click of Command2: pause, clear, or end the program.
void SecondButtonAction(ui::Form1& form);
/// Key down seen by the window first: Esc runs the second-button action.
void FormKeyDown(ui::Form1& form, int& keyCode);
/// cbCorvanic's list opens: a stop is requested.
void ModeListDropDown(ui::Form1& form);
/// An item of cbCorvanic is chosen: the stop request is withdrawn and a
/// paused run resumes.
void ModeChosen(ui::Form1& form);
/// The window is closed: the program ends at once.
void FormUnload(ui::Form1& form);
/// Reports the number under test as a pseudoprime in lsPseudo.
void AddPseudoprime(ui::Form1& form);

}  // namespace scan
