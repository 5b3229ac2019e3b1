// SPDX-License-Identifier: GPL-3.0-or-later
// The run: reading and checking the range, preparing the run, the loop over
// the numbers with its yield, the run's ending, and the stop request. The
// ending is recorded as a RunEnd, from which the status box is painted.

#include "scan/RunControl.h"

#include <exception>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "platform/NumberText.h"
#include "platform/RunError.h"
#include "scan/ScanRun.h"
#include "timing/Clock.h"
#include "ui/Form1.h"
#include "ui/ListHandlers.h"

namespace scan {

using platform::Number;

namespace {

/// The end of a run that an error ended.
RunEnd Failed(std::string message, std::optional<platform::ErrorKind> kind = std::nullopt) {
  RunEnd end;
  end.kind = RunEndKind::Failed;
  end.errorKind = kind;
  end.message = std::move(message);
  return end;
}

RunEnd FailedBy(const platform::RunError& error) {
  if (error.kind() == platform::ErrorKind::Overflow) {
    return Failed("Number or range exceeds bounds of program.", error.kind());
  }
  return Failed(platform::TrimBlanks(error.description()), error.kind());
}

/// The status box for a run that reported an error; other ends leave it.
void ShowRunEnd(ui::Form1& form, const RunEnd& end) {
  if (end.kind == RunEndKind::Refused) ui::ShowStatusError(form, end.message);
  if (end.kind == RunEndKind::Failed) ui::ShowStatusError(form, "Error:\r\n" + end.message);
}

/// Reads the range into startN and endN, writing the trimmed texts back
/// into the fields. Returns the first field whose text is too long (nothing
/// read then), otherwise nullptr; a text that is no number raises.
platform::TextBox* ReadFormRange(ui::Form1& form) {
  // Trim and write back, start field first; an unchanged text raises no
  // change event.
  form.txStart.setText(platform::TrimBlanks(form.txStart.text()));
  form.txEnd.setText(platform::TrimBlanks(form.txEnd.text()));
  const RangeRead read =
      ReadRange(form.txStart.text(), form.txEnd.text(), form.platform().numberFormat());
  if (read.tooLong) return *read.tooLong == RangeField::Start ? &form.txStart : &form.txEnd;
  form.state.startN = read.range.startN;
  form.state.endN = read.range.endN;
  return nullptr;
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

RangeRead ReadRange(std::string_view startText, std::string_view endText,
                    const platform::NumberFormat& format) {
  const std::string start = platform::TrimBlanks(startText);
  const std::string end = platform::TrimBlanks(endText);
  RangeRead read;
  if (platform::CharCount(start) > kMaxRangeChars) {
    read.tooLong = RangeField::Start;
  } else if (platform::CharCount(end) > kMaxRangeChars) {
    read.tooLong = RangeField::End;
  } else if (!start.empty()) {
    read.range.startN = platform::ParseNumber(start, format);
    read.range.endN = end.empty() ? read.range.startN : platform::ParseNumber(end, format);
  } else {
    // Also with both texts empty: the empty text fails to convert.
    read.range.endN = platform::ParseNumber(end, format);
    read.range.startN = read.range.endN;
  }
  // A start above the end collapses the range to the start number.
  if (read.range.startN > read.range.endN) read.range.endN = read.range.startN;
  return read;
}

Number FirstNumberFrom(const Number& startN, const Number& from) {
  if (!(from > startN)) return startN;
  return startN - platform::Floor(startN - from);
}

RunEnd Pop(ui::Form1& form) {
  ui::FormRunState& s = form.state;
  s.isCleared = false;
  ScanRun run;
  RunEnd end;
  try {
    if (platform::TextBox* tooLong = ReadFormRange(form)) {
      // Refused before anything ran: the run's ending below does not apply.
      end.kind = RunEndKind::Refused;
      end.message = "Numbers cannot exceed 27 digits.";
      ShowRunEnd(form, end);
      tooLong->setFocus();
      return end;
    }
    InitialState(form);
    run.singleNumber = s.endN == s.startN;
    // A continued command-line run keeps the range's mode and walks on from
    // the first number of the range at or after fromN; a part or a chunk of
    // the range also stops after toN.
    if (s.fromN) s.startN = FirstNumberFrom(s.startN, *s.fromN);
    const Number last = s.toN && *s.toN < s.endN ? *s.toN : s.endN;
    for (s.curN = s.startN; s.curN <= last; s.curN = s.curN + 1) {
      try {
        OneNumber(form, run);
      } catch (const NumberAbandoned&) {
        // A stage gave the number up on a long-standing stop request: it is
        // not filed, and the resumed run starts with it again.
        s.resumeN = s.curN;
        end.kind = RunEndKind::GivenUp;
        end.resumeN = s.resumeN;
        ScrollListsToEnd(form);
        break;
      }
      form.platform().yield();
      if (s.stopRequested) {
        s.resumeN = s.curN + 1;
        end.kind = RunEndKind::Paused;
        end.resumeN = s.resumeN;
        ScrollListsToEnd(form);
        break;
      }
      ui::FitListWidths(form);
    }
  } catch (const platform::RunError& e) {
    end = FailedBy(e);
  } catch (const std::bad_alloc&) {
    end = Failed("Out of memory");
  } catch (const std::exception& e) {
    end = Failed(platform::TrimBlanks(e.what()));
  }

  // The run's ending, also after an error.
  ShowRunEnd(form, end);
  form.Timer1.setTimerEnabled(false);
  form.Command2.setCaption("&Clear");
  s.isCleared = false;
  s.stopRequested = false;
  s.isRunning = false;
  return end;
}

void InitialState(ui::Form1& form) {
  ui::FormRunState& s = form.state;
  s.isRunning = true;
  s.verdict.reset();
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

}  // namespace scan
