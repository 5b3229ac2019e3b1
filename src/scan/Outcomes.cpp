// SPDX-License-Identifier: GPL-3.0-or-later
// The three outcomes of a number (composite entry, rejection path,
// acceptance path), the certification by trial division they ask for, and
// the pseudoprime report. Every finished number lands in exactly one of
// lsPrimes and lsComp; lsMissed and lsResistant rows come in addition.

#include <cstdint>
#include <limits>
#include <string>

#include "factors/TrialDivision.h"
#include "factors/basFactors.h"
#include "platform/NumberText.h"
#include "platform/RunError.h"
#include "scan/ScanRun.h"
#include "ui/Form1.h"

namespace scan {

using platform::Number;

namespace {

/// curN's text, kept from row to row: a whole curN one above the number
/// written last is that text counted up by one, as toText() would write it.
const std::string& NumberText(ui::Form1& form, ScanRun& run) {
  const Number& n = form.state.curN;
  const Number& last = run.numberTextOf;
  const bool wholeAndNonNegative = n.scale() == 0 && !n.isNegative() && last.scale() == 0 &&
                                   !last.isNegative() && !run.numberText.empty();
  if (wholeAndNonNegative && n.coefficient() == last.coefficient()) return run.numberText;
  if (wholeAndNonNegative && n.coefficient() == last.coefficient() + 1) {
    std::string& text = run.numberText;
    std::size_t i = text.size();
    while (i > 0 && text[i - 1] == '9') text[--i] = '0';
    if (i == 0) {
      text.insert(text.begin(), '1');
    } else {
      ++text[i - 1];
    }
  } else {
    run.numberText.clear();
    n.appendText(run.numberText);
  }
  run.numberTextOf = n;
  return run.numberText;
}

/// Files "<number>   :   <residues>" in a list. The row is built in the
/// run's buffer and copied into the list (which reuses the buffer of a row
/// it dropped), so filing allocates nothing once the lists are full.
void FileResultRow(ui::Form1& form, ScanRun& run, platform::ListBox& list) {
  std::string& row = run.row;
  row.assign(NumberText(form, run));
  row.append("   :   ");
  run.residues.appendTo(row);
  list.addItemFrom(row);
}

/// Files the number alone (lsMissed).
void FileNumberRow(ui::Form1& form, ScanRun& run, platform::ListBox& list) {
  list.addItemFrom(NumberText(form, run));
}

/// Drops the oldest row of a list that holds more than the cap.
void MakeRoom(platform::ListBox& list) {
  if (list.listCount() > kListCap) list.removeItem(0);
}

/// Selects and deselects the last row and makes it the top row, which
/// brings the newest rows into view.
void ScrollToEnd(platform::ListBox& list) {
  const int last = list.listCount() - 1;
  list.setSelected(last, true);
  list.setSelected(last, false);
  list.setTopIndex(last);
}

/// Deselects the previous newest row and selects the new one, so the
/// newest row of the list stays highlighted.
void HighlightNewest(platform::ListBox& list) {
  const int count = list.listCount();
  if (count > 1) list.setSelected(count - 2, false);
  list.setSelected(count - 1, true);
}

/// The newest row of lsMissed or lsResistant stays highlighted and shows at
/// once; its count goes into the list's two labels (" 3" and "Ignored: 3").
void ShowCertifiedRow(ui::Form1& form, platform::ListBox& list, double count,
                      platform::Label& countLabel, platform::Label& status, const char* title) {
  HighlightNewest(list);
  form.platform().repaintNow();
  const std::string text = platform::FormatWithSignBlank(count);
  countLabel.setCaption(text);
  status.setCaption(title + text);
}

/// Trial division of curN.
factors::TrialResult Certify(ui::Form1& form) {
  return factors::AmIPrime(form.trialContext(), form.state.curN);
}

/// Whether a tally (a whole double below 2^53) is a multiple of `step`.
bool IsMultiple(double tally, std::uint64_t step) {
  return static_cast<std::uint64_t>(tally) % step == 0;
}

void PrimeEntry(ui::Form1& form, ScanRun& run) {
  platform::ListBox& list = form.lsPrimes;
  MakeRoom(list);
  FileResultRow(form, run, list);
  run.primeTally += 1;
  if (IsMultiple(run.primeTally, 5) && list.listCount() > 0) ScrollToEnd(list);
}

}  // namespace

void CompositeEntry(ui::Form1& form, ScanRun& run) {
  platform::ListBox& list = form.lsComp;
  MakeRoom(list);
  FileResultRow(form, run, list);
  run.compositeTally += 1;
  if (IsMultiple(run.compositeTally, 20)) ScrollToEnd(list);
}

void RejectionPath(ui::Form1& form, ScanRun& run) {
  if (run.singleNumber) {
    form.state.verdict = false;
    form.lbPrimeCnt.setCaption("Composite");
    CompositeEntry(form, run);
    return;
  }
  if (!form.ckCertify.checked()) {
    CompositeEntry(form, run);
    return;
  }
  // Only a trial division that ran to the end may call a rejected number an
  // ignored prime; one that a stop request cut short files it as composite.
  if (Certify(form) != factors::TrialResult::NoDivisor) {
    CompositeEntry(form, run);
    return;
  }
  platform::ListBox& missed = form.lsMissed;
  FileNumberRow(form, run, missed);
  run.ignoredCount += 1;
  ShowCertifiedRow(form, missed, run.ignoredCount, form.lbMissedCnt, form.stMissed, "Ignored:");
  // This list is trimmed after its row is added, unlike the others.
  MakeRoom(missed);
  CompositeEntry(form, run);
}

void AcceptancePath(ui::Form1& form, ScanRun& run) {
  if (run.singleNumber) {
    form.state.verdict = true;
    form.lbPrimeCnt.setCaption("Prime");
    PrimeEntry(form, run);
    return;
  }
  if (form.ckCertify.checked()) {
    // A test cut short by a stop request keeps the pipeline's verdict.
    if (Certify(form) == factors::TrialResult::Divisor) {
      platform::ListBox& resistant = form.lsResistant;
      MakeRoom(resistant);
      FileResultRow(form, run, resistant);
      run.resistantCount += 1;
      ShowCertifiedRow(form, resistant, run.resistantCount, form.lbResistCnt, form.stResistant,
                       "Resistant:");
      // The rejection path certifies the number once more and files it.
      RejectionPath(form, run);
      return;
    }
  }
  ++form.state.primeCount;
  form.lbPrimeCnt.setCaption(std::to_string(form.state.primeCount) + " Primes");
  PrimeEntry(form, run);
}

void AddPseudoprime(ui::Form1& form) {
  ui::FormRunState& s = form.state;
  platform::ListBox& list = form.lsPseudo;
  MakeRoom(list);
  platform::Number n = s.curN;  // the report divides its copy down
  factors::FactorReport(form.trialContext(), n, s.b6, list);
  if (s.pseudoCount == std::numeric_limits<std::int32_t>::max()) {
    throw platform::RunError(platform::ErrorKind::Overflow);
  }
  ++s.pseudoCount;
  // A report that failed added no row; an empty list has nothing to scroll.
  if (list.listCount() > 0) ScrollToEnd(list);
  form.lbPseudos.setCaption(platform::FormatWithSignBlank(s.pseudoCount));
  form.platform().repaintNow();
}

}  // namespace scan
