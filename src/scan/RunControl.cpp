// The scan run and its run control: reading the range, preparing the run,
// the loop over the numbers with its yield, the run's ending and its error
// report, and the buttons, keys and mode-list events that start, pause,
// clear and end.

#include "scan/RunControl.h"

#include <exception>
#include <new>
#include <optional>
#include <string>

#include "platform/NumberText.h"
#include "platform/RunError.h"
#include "scan/ScanRun.h"
#include "timing/Clock.h"
#include "ui/Form1.h"
#include "ui/ListHandlers.h"

namespace scan {

using platform::Number;
using platform::SystemColor;

namespace {

/// Longest range text, in characters of the trimmed text, sign included.
constexpr std::size_t kMaxRangeChars = 27;

void ShowError(ui::Form1& form, std::string text) {
  form.txErr.setText(std::move(text));
  form.txErr.setForeColor(SystemColor::ButtonText);
  form.txErr.setBackColor(SystemColor::Window);
}

/// The status-box text for an error that ended the run.
std::string RunErrorText(const platform::RunError& error) {
  if (error.kind() == platform::ErrorKind::Overflow) {
    return "Number or range exceeds bounds of program.";
  }
  return platform::TrimBlanks(error.description());
}

/// Reads the range into startN and endN. Returns false (after reporting)
/// when a text is too long; a text that is no number raises.
bool ReadRange(ui::Form1& form) {
  ui::FormRunState& s = form.state;
  // Trim and write back, start field first; an unchanged text raises no
  // change event.
  form.txStart.setText(platform::TrimBlanks(form.txStart.text()));
  form.txEnd.setText(platform::TrimBlanks(form.txEnd.text()));
  const std::string start = form.txStart.text();
  const std::string end = form.txEnd.text();

  const bool startTooLong = platform::CharCount(start) > kMaxRangeChars;
  if (startTooLong || platform::CharCount(end) > kMaxRangeChars) {
    ShowError(form, "Numbers cannot exceed 27 digits.");
    if (startTooLong) {
      form.txStart.setFocus();
    } else {
      form.txEnd.setFocus();
    }
    return false;
  }

  const platform::NumberFormat& format = form.platform().numberFormat();
  if (!start.empty() && !end.empty()) {
    s.startN = platform::ParseNumber(start, format);
    s.endN = platform::ParseNumber(end, format);
  } else if (!start.empty()) {
    s.startN = platform::ParseNumber(start, format);
    s.endN = s.startN;
  } else {
    // Also with both fields empty: the empty text fails to convert.
    s.endN = platform::ParseNumber(end, format);
    s.startN = s.endN;
  }
  // A start above the end collapses the range to the start number.
  if (s.startN > s.endN) s.endN = s.startN;
  return true;
}

/// Each of the three main lists that holds rows scrolls to its last row.
void ScrollListsToEnd(ui::Form1& form) {
  for (platform::ListBox* list : {&form.lsPrimes, &form.lsComp, &form.lsPseudo}) {
    if (list->listCount() > 0) list->setTopIndex(list->listCount() - 1);
  }
}

/// One number: below 2 it is filed as composite at once; otherwise it is
/// counted and judged by the stages.
void OneNumber(ui::Form1& form, ScanRun& run) {
  run.residues.clear();
  if (form.state.curN < 2) {
    CompositeEntry(form, run);
    return;
  }
  ++form.state.testedCount;
  JudgeNumber(form, run);
}

}  // namespace

void TestAction(ui::Form1& form) {
  // A Test press that arrives inside one of the run's yields (Enter, or a
  // mode chosen while a run is paused-to-be) would start a second Pop inside
  // the first, on the same curN, flags and lists. It is ignored instead.
  if (form.state.isRunning) return;
  form.Command2.setCaption("&Pause");
  Pop(form);
}

void Pop(ui::Form1& form) {
  ui::FormRunState& s = form.state;
  s.isCleared = false;
  ScanRun run;
  std::optional<std::string> error;
  try {
    if (!ReadRange(form)) return;
    InitialState(form);
    run.singleNumber = s.endN == s.startN;
    const Number end = s.endN;
    for (s.curN = s.startN; s.curN <= end; s.curN = s.curN + 1) {
      try {
        OneNumber(form, run);
      } catch (const NumberAbandoned&) {
        // A stage gave the number up on a long-standing stop request: it is
        // not filed, and the resumed run starts with it again.
        s.resumeN = s.curN;
        ScrollListsToEnd(form);
        break;
      }
      form.platform().yield();
      if (s.stopRequested) {
        s.resumeN = s.curN + 1;
        ScrollListsToEnd(form);
        break;
      }
      ui::FitListWidths(form);
    }
  } catch (const platform::RunError& e) {
    error = RunErrorText(e);
  } catch (const std::bad_alloc&) {
    error = "Out of memory";
  } catch (const std::exception& e) {
    error = platform::TrimBlanks(e.what());
  }

  // The run's ending, also after an error.
  if (error) ShowError(form, "Error:\r\n" + *error);
  form.Timer1.setTimerEnabled(false);
  form.Command2.setCaption("&Clear");
  s.isCleared = false;
  s.stopRequested = false;
  s.isRunning = false;
}

void InitialState(ui::Form1& form) {
  ui::FormRunState& s = form.state;
  s.isRunning = true;
  form.Timer1.setTimerEnabled(true);
  timing::Timer1_Timer(form);
  if (s.resumeN == 0) {
    form.stMissed.setCaption("Ignored: 0");
    form.lbMissedCnt.setCaption("0");
    form.lbResistCnt.setCaption("0");
    form.stResistant.setCaption("Resistant: 0");
    form.lbPseudos.setCaption("0");
    s.startTick = static_cast<float>(form.platform().tickCount());
  } else {
    s.startN = s.resumeN;
  }
}

void PauseRun(ui::Form1& form) {
  timing::Timer1_Timer(form);
  form.state.stopRequested = true;
  form.state.isCleared = false;
  form.Command2.setCaption("&Clear");
}

void SecondButtonAction(ui::Form1& form) {
  if (form.state.isRunning) {
    PauseRun(form);
  } else if (form.state.isCleared) {
    form.platform().endProgram();
  } else {
    ui::ClearResults(form);
    form.Command2.setCaption("&Close");
  }
}

void FormKeyDown(ui::Form1& form, int& keyCode) {
  constexpr int kEscape = 27;
  if (keyCode == kEscape) SecondButtonAction(form);
}

void ModeListDropDown(ui::Form1& form) { form.state.stopRequested = true; }

void ModeChosen(ui::Form1& form) {
  form.state.stopRequested = false;
  if (form.state.resumeN > 0) TestAction(form);
}

void FormUnload(ui::Form1& form) { form.platform().endProgram(); }

}  // namespace scan
