#pragma once
// The run and its stop request: Pop, InitialState, PauseRun, and
// AddPseudoprime for the stages. The window's buttons, keys and mode list
// that start and pause a run live in window/Behaviour.h; the map of the whole
// scan is in README.md next to this file.
//
// Flow of one run:  Pop: read and check the range -> InitialState -> for
// curN = startN .. endN: candidate filter -> Fermat test -> LogB and Root
// sampling -> one of the three outcomes (composite entry, rejection path,
// acceptance path) -> yield -> stop or FitListWidths -> the run's ending,
// returned as a RunEnd.

#include "scan/RunEnd.h"

namespace ui {
class Form1;
}

namespace scan {

/// The scan run over the range of txStart and txEnd. Paints the status box
/// for a refused or failed run and returns how the run ended.
[[nodiscard]] RunEnd Pop(ui::Form1& form);
/// Prepares a run: Timer1 on, one clock tick, fresh-run labels and start tick
/// or the resume point.
void InitialState(ui::Form1& form);
/// Requests a stop after the current number (the second button, Esc, a range
/// edit during a run, the headless Ctrl+C).
void PauseRun(ui::Form1& form);
/// Reports the number under test as a pseudoprime in lsPseudo.
void AddPseudoprime(ui::Form1& form);

}  // namespace scan
