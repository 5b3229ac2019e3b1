// SPDX-License-Identifier: GPL-3.0-or-later
// Behaviour of the result lists beyond receiving rows.
//
// The program's own selection changes (the outcomes and the factor report
// select and deselect the newest row to scroll it into view) go through
// ListBox::setSelected, which raises no click: only the user's moves of the
// current row show a row in txSelect.

#include "ui/ListHandlers.h"

#include <array>
#include <exception>

#include "ui/Form1.h"

namespace ui {

using platform::SystemColor;

namespace {

constexpr int kCtrlA = 1;

/// The main lists' heights in twips: as left by ClearResults, and raised
/// whenever a newest row reaches the widest width measured so far.
constexpr int kListHeight = 2400;
constexpr int kPseudoClearedHeight = 1425;
constexpr int kListRaisedHeight = 2480;
constexpr int kPseudoRaisedHeight = 1500;

}  // namespace

void List_KeyPress(Form1& form, platform::ListBox& list, int keyAscii) {
  // The row the key arrived on, before the list acts on the key.
  const int current = list.listIndex();
  if (keyAscii == kCtrlA) {
    for (int i = 0; i < list.listCount(); ++i) list.setSelected(i, true);
  }
  if (&list == &form.lsPrimes) form.txSelect.setText(list.rowOrEmpty(current));
}

void ShowCurrentRow(Form1& form, platform::ListBox& list) {
  form.txSelect.setText(list.rowOrEmpty(list.listIndex()));
}

void ClearResults(Form1& form) {
  FormRunState& s = form.state;
  for (platform::ListBox* list :
       {&form.lsPrimes, &form.lsComp, &form.lsMissed, &form.lsResistant, &form.lsPseudo}) {
    list->clear();
  }
  for (platform::Label* label : {&form.lbResistCnt, &form.lbMissedCnt, &form.stResistant,
                                 &form.stMissed, &form.lbPseudos, &form.lbLogR, &form.lbCubeRoot}) {
    label->setCaption({});
  }
  form.txErr.setText("Status: Normal");
  form.txErr.setForeColor(SystemColor::ApplicationWorkspace);
  form.txErr.setBackColor(SystemColor::ButtonFace);
  form.txSelect.setText({});
  s.verdict.reset();  // the verdict lbPrimeCnt showed goes with it
  form.lbPrimeCnt.setCaption({});
  s.primeCount = 0;
  s.clockHour = 0;
  s.clockMin = 0;
  s.clockSec = 0;
  s.pseudoCount = 0;
  form.lbTimer.setCaption({});
  form.stTime.setCaption({});
  s.isCleared = true;
  s.resumeN = 0;
  form.cbtimes.clear();
  s.widthPrimes = 0;
  form.lsPrimes.setHeight(kListHeight);
  s.widthComp = 0;
  form.lsComp.setHeight(kListHeight);
  // The lists are empty now: this sets their extents to the scroll-bar
  // width and raises all three heights, before lsPseudo is lowered again
  // and its width forgotten.
  FitListWidths(form);
  s.widthPseudo = 0;
  form.lsPseudo.setHeight(kPseudoClearedHeight);
}

// Only the newest row of each list is measured: the scan calls this after
// every number, so the widths stored in the run state follow the widest row
// added since the last reset without measuring whole lists. A newest row
// that has not changed since the previous call keeps its measured width, so
// a long prime row is measured once, not after every later composite.
void FitListWidths(Form1& form) {
  FormRunState& s = form.state;
  struct Fit {
    platform::ListBox& list;
    std::int32_t& widest;
    int raisedHeight;
    FormRunState::MeasuredRow& measured;
  };
  const std::array<Fit, 3> fits{
      {{form.lsPrimes, s.widthPrimes, kListRaisedHeight, s.measuredRows[0]},
       {form.lsComp, s.widthComp, kListRaisedHeight, s.measuredRows[1]},
       {form.lsPseudo, s.widthPseudo, kPseudoRaisedHeight, s.measuredRows[2]}}};
  try {
    platform::Platform& platform = form.platform();
    const int scrollBar = platform.scrollBarWidth();
    for (const Fit& fit : fits) {
      // An empty list measures the empty text.
      const std::string& newest = fit.list.rowOrEmpty(fit.list.listCount() - 1);
      FormRunState::MeasuredRow& m = fit.measured;
      if (m.appended != fit.list.appendedTotal() || m.count != fit.list.listCount() ||
          m.size != newest.size()) {
        const int width = platform.textWidth(newest);
        m = {fit.list.appendedTotal(), fit.list.listCount(), newest.size(), width};
      }
      const int w = m.width + scrollBar;
      if (w >= fit.widest) {
        fit.widest = w;
        fit.list.setHeight(fit.raisedHeight);
      }
      fit.list.setHorizontalExtent(fit.widest);
    }
  } catch (const std::exception&) {
    // A failed measurement leaves this list and the ones after it as they are.
  }
}

}  // namespace ui
