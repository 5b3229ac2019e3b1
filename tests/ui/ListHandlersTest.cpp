// SPDX-License-Identifier: GPL-3.0-or-later
// The result lists: Ctrl+A, the row box, ClearResults and FitListWidths, on a
// freshly loaded window with the fake platform's widths (a pixel a byte, a
// 17-pixel scroll bar).

#include "ui/ListHandlers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/RunError.h"
#include "support/FreshWindow.h"
#include "ui/Form1.h"
#include "window/Behaviour.h"

namespace ui {
namespace {

using platform::SystemColor;

class ListsTest : public testsupport::FreshWindowTest {
 protected:
  static void Fill(platform::ListBox& list, std::initializer_list<const char*> rows) {
    for (const char* row : rows) list.addItem(row);
  }
};

constexpr int kCtrlA = 1;

// ---------------------------------------------------------------------------
// Ctrl+A and the row box

// Ctrl+A selects every row of four lists, and no other key does. Any key in
// lsPrimes shows the row it arrived on in the row box (the empty text when
// the list is empty); the other lists leave the row box as it was.
TEST(ListKeys, CtrlAAndTheRowBoxInEachList) {
  struct Case {
    const char* name;
    platform::ListBox Form1::*list;
    bool ctrlASelectsAll;
    bool showsRow;
  };
  const Case cases[] = {
      {"lsPrimes", &Form1::lsPrimes, true, true},
      {"lsPseudo", &Form1::lsPseudo, true, false},
      {"lsResistant", &Form1::lsResistant, true, false},
      {"lsMissed", &Form1::lsMissed, true, false},
      {"lsComp", &Form1::lsComp, false, false},
      {"cbtimes", &Form1::cbtimes, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::FreshWindow fresh;
    Form1& form = fresh.form;
    platform::ListBox& list = form.*c.list;
    form.txSelect.setText("before");
    for (const char* row : {"11 | 1; 2 2", "13 | 1; 2 2", "17 | 5; 2 2"}) list.addItem(row);
    list.setListIndex(1);
    list.userKeyPress('a');
    EXPECT_EQ(list.selCount(), 0) << "only Ctrl+A selects";
    EXPECT_EQ(form.txSelect.text(), c.showsRow ? "13 | 1; 2 2" : "before");
    list.setListIndex(2);
    list.userKeyPress(kCtrlA);
    EXPECT_EQ(list.selCount(), c.ctrlASelectsAll ? 3 : 0);
    EXPECT_EQ(form.txSelect.text(), c.showsRow ? "17 | 5; 2 2" : "before");
    list.clear();
    list.userKeyPress(kCtrlA);
    EXPECT_EQ(form.txSelect.text(), c.showsRow ? "" : "before");
  }
}

// The user's move of the current row shows it; the program's selection of
// a row (to scroll it into view) does not, and lsMissed never shows rows.
TEST_F(ListsTest, ClickedRowOfPseudoprimesAndResistantShowsInTheRowBox) {
  for (platform::ListBox* list : {&form.lsPseudo, &form.lsResistant}) {
    SCOPED_TRACE(list->name());
    form.txSelect.setText("before");
    Fill(*list, {"341 = 11 * 31", "561 = 3 * 11 * 17"});
    list->setSelected(1, true);
    EXPECT_EQ(form.txSelect.text(), "before");
    list->userSetCurrentRow(1);
    EXPECT_EQ(form.txSelect.text(), "561 = 3 * 11 * 17");
    list->userSetCurrentRow(-1);
    EXPECT_EQ(form.txSelect.text(), "");
  }
  form.txSelect.setText("before");
  Fill(form.lsMissed, {"2"});
  form.lsMissed.userSetCurrentRow(0);
  EXPECT_EQ(form.txSelect.text(), "before");
}

// ---------------------------------------------------------------------------
// ClearResults

// Everything that ClearResults touches and everything it must leave alone is
// set to a value of its own first; afterwards only the listed items differ.
TEST_F(ListsTest, ClearResultsResetsExactlyWhatItLists) {
  // The range fields and options first: their edits clear the results.
  form.txStart.setText("2");
  form.txEnd.setText("200");
  form.txLogB.setText("e");
  form.ckMore.setChecked(true);
  form.ckCube.setChecked(true);
  form.Command2.setCaption("&Clear");

  FormRunState& s = form.state;
  s.curN = 101;
  s.startN = 2;
  s.endN = 200;
  s.resumeN = 102;
  s.testedCount = 99;
  s.primeCount = 25;
  s.pseudoCount = 3;
  s.b6 = "5;";
  s.startTick = 1000;
  s.lastTick = 2000;
  s.tickDrift = 15;
  s.rateTick.fill(4);
  s.rateMarkN.fill(50);
  s.clockSec = 5;
  s.clockMin = 6;
  s.clockHour = 7;
  s.isRunning = false;
  s.stopRequested = true;
  s.isCleared = false;
  s.selectGuard = true;
  s.widthPrimes = 400;
  s.widthComp = 500;
  s.widthPseudo = 600;

  for (platform::ListBox* list : {&form.lsPrimes, &form.lsComp, &form.lsMissed, &form.lsResistant,
                                  &form.lsPseudo, &form.cbtimes}) {
    Fill(*list, {"a row of some length"});
  }
  for (platform::Label* label : {&form.lbResistCnt, &form.lbMissedCnt, &form.stResistant,
                                 &form.stMissed, &form.lbPseudos, &form.lbLogR, &form.lbCubeRoot,
                                 &form.lbPrimeCnt, &form.lbTimer, &form.stTime}) {
    label->setCaption("x");
  }
  form.txErr.setText("Error:\r\nOverflow");
  form.txErr.setForeColor(SystemColor::ButtonText);
  form.txErr.setBackColor(SystemColor::Window);
  form.txSelect.setText("a row");
  form.lsPrimes.setHeight(2000);
  form.lsComp.setHeight(2000);
  form.lsPseudo.setHeight(1000);
  form.lsPseudo.setHorizontalExtent(600);

  ClearResults(form);

  // Reset.
  for (platform::ListBox* list : {&form.lsPrimes, &form.lsComp, &form.lsMissed, &form.lsResistant,
                                  &form.lsPseudo, &form.cbtimes}) {
    EXPECT_EQ(list->listCount(), 0) << list->name();
  }
  for (platform::Label* label : {&form.lbResistCnt, &form.lbMissedCnt, &form.stResistant,
                                 &form.stMissed, &form.lbPseudos, &form.lbLogR, &form.lbCubeRoot,
                                 &form.lbPrimeCnt, &form.lbTimer, &form.stTime}) {
    EXPECT_EQ(label->caption(), "") << label->name();
  }
  EXPECT_EQ(form.txErr.text(), "Status: Normal");
  EXPECT_EQ(form.txErr.foreColor(), SystemColor::ApplicationWorkspace);
  EXPECT_EQ(form.txErr.backColor(), SystemColor::ButtonFace);
  EXPECT_EQ(form.txSelect.text(), "");
  EXPECT_EQ(s.primeCount, 0u);
  EXPECT_EQ(s.pseudoCount, 0);
  EXPECT_EQ(s.clockSec, 0);
  EXPECT_EQ(s.clockMin, 0);
  EXPECT_EQ(s.clockHour, 0);
  EXPECT_TRUE(s.isCleared);
  EXPECT_EQ(s.resumeN, 0);

  // The widths: lsPrimes and lsComp are forgotten before the measurement of
  // the emptied lists (which finds the scroll bar's 17 pixels and raises
  // their heights); lsPseudo's after it, so its extent stays.
  EXPECT_EQ(s.widthPrimes, 17);
  EXPECT_EQ(s.widthComp, 17);
  EXPECT_EQ(s.widthPseudo, 0);
  EXPECT_EQ(form.lsPrimes.horizontalExtent(), 17);
  EXPECT_EQ(form.lsComp.horizontalExtent(), 17);
  EXPECT_EQ(form.lsPseudo.horizontalExtent(), 600);
  EXPECT_EQ(form.lsPrimes.height(), 2480);
  EXPECT_EQ(form.lsComp.height(), 2480);
  EXPECT_EQ(form.lsPseudo.height(), 1425);

  // Left alone.
  EXPECT_EQ(s.curN, 101);
  EXPECT_EQ(s.startN, 2);
  EXPECT_EQ(s.endN, 200);
  EXPECT_EQ(s.testedCount, 99u);
  EXPECT_EQ(s.b6, "5;");
  EXPECT_EQ(s.startTick, 1000.0f);
  EXPECT_EQ(s.lastTick, 2000.0f);
  EXPECT_EQ(s.tickDrift, 15.0f);
  for (float mark : s.rateTick) EXPECT_EQ(mark, 4.0f);
  for (const auto& mark : s.rateMarkN) EXPECT_EQ(mark, 50);
  EXPECT_FALSE(s.isRunning);
  EXPECT_TRUE(s.stopRequested);
  EXPECT_TRUE(s.selectGuard);
  EXPECT_EQ(form.Command2.caption(), "&Clear");
  EXPECT_EQ(form.txStart.text(), "2");
  EXPECT_EQ(form.txEnd.text(), "200");
  EXPECT_EQ(form.txLogB.text(), "e");
  EXPECT_TRUE(form.ckMore.checked());
  EXPECT_TRUE(form.ckCube.checked());
  EXPECT_EQ(form.width(), 7200);
  EXPECT_TRUE(form.Command2.visible());
}

// ---------------------------------------------------------------------------
// FitListWidths

// Only the newest row is measured, and the width kept only grows: a row of
// 40 characters then one of 10 keep the extent at 40 + 17 pixels; the
// height is raised only when the kept width is reached.
TEST_F(ListsTest, ExtentFollowsTheWidestNewestRow) {
  form.lsPrimes.addItem(std::string(40, '7'));
  FitListWidths(form);
  EXPECT_EQ(form.lsPrimes.horizontalExtent(), 57);
  EXPECT_EQ(form.state.widthPrimes, 57);
  EXPECT_EQ(form.lsPrimes.height(), 2480);

  form.lsPrimes.setHeight(2400);
  form.lsPrimes.addItem(std::string(10, '1'));
  FitListWidths(form);
  EXPECT_EQ(form.lsPrimes.horizontalExtent(), 57);
  EXPECT_EQ(form.state.widthPrimes, 57);
  EXPECT_EQ(form.lsPrimes.height(), 2400);
}

// A row as wide as the kept width sets the raised height again.
TEST_F(ListsTest, TieRaisesTheHeightAgain) {
  struct Case {
    platform::ListBox* list;
    std::int32_t* width;
    int raised;
  };
  const Case cases[] = {{&form.lsPrimes, &form.state.widthPrimes, 2480},
                        {&form.lsComp, &form.state.widthComp, 2480},
                        {&form.lsPseudo, &form.state.widthPseudo, 1500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list->name());
    c.list->addItem("12345");
    FitListWidths(form);
    EXPECT_EQ(*c.width, 22);
    EXPECT_EQ(c.list->height(), c.raised);
    c.list->setHeight(1000);
    c.list->addItem("abcde");
    FitListWidths(form);
    EXPECT_EQ(c.list->height(), c.raised);
    EXPECT_EQ(c.list->horizontalExtent(), 22);
  }
}

// A newest row is measured once, however often the scan refits: only an
// append, a removal or a clear of a list measures it again. The kept width
// still takes part in every refit, so the heights follow as before: after
// ClearResults lowers lsPseudo and forgets its width, the next refit of the
// unchanged empty list raises it again.
TEST_F(ListsTest, UnchangedNewestRowsAreNotMeasuredAgain) {
  const auto measuresBy = [&](auto step) {
    const int before = platform.textMeasures;
    step();
    return platform.textMeasures - before;
  };
  form.lsPrimes.addItem("2");
  EXPECT_EQ(measuresBy([&] { FitListWidths(form); }), 3);
  EXPECT_EQ(measuresBy([&] { FitListWidths(form); FitListWidths(form); }), 0);

  EXPECT_EQ(measuresBy([&] { form.lsPrimes.addItem(std::string(30, '3')); FitListWidths(form); }), 1);
  EXPECT_EQ(form.lsPrimes.horizontalExtent(), 47);
  // The newest row removed: the row before it is the newest again.
  EXPECT_EQ(measuresBy([&] { form.lsPrimes.removeItem(1); FitListWidths(form); }), 1);
  // A row dropped from the front (the row cap) leaves the newest row as it was
  // but is still a change of the list.
  EXPECT_EQ(measuresBy([&] {
    form.lsComp.addItem("4");
    form.lsComp.addItem("6");
    FitListWidths(form);
    form.lsComp.removeItem(0);
    FitListWidths(form);
  }), 2);

  ClearResults(form);
  EXPECT_EQ(form.lsPseudo.height(), 1425);
  EXPECT_EQ(measuresBy([&] { FitListWidths(form); }), 0);
  EXPECT_EQ(form.lsPseudo.height(), 1500);
  EXPECT_EQ(form.state.widthPseudo, 17);
}

// A failure ends the procedure silently: the lists after the failing one
// are left as they are for this call.
TEST_F(ListsTest, FailureLeavesTheRemainingListsUnmeasured) {
  class FailingPlatform : public testsupport::FakePlatform {
   public:
    int textWidth(const std::string& text) override {
      if (text == "fails") throw platform::RunError(platform::ErrorKind::Overflow);
      return FakePlatform::textWidth(text);
    }
  } failing;
  Form1 f{failing};
  const window::Behaviour behaviour(f);
  f.lsPrimes.addItem("123");
  f.lsComp.addItem("fails");
  f.lsPseudo.addItem("123456");
  EXPECT_NO_THROW(FitListWidths(f));
  EXPECT_EQ(f.lsPrimes.horizontalExtent(), 20);
  EXPECT_EQ(f.lsComp.horizontalExtent(), 0);
  EXPECT_EQ(f.lsPseudo.horizontalExtent(), 0);
  EXPECT_EQ(f.state.widthPseudo, 0);
  EXPECT_EQ(f.lsPseudo.height(), 1420);
}

}  // namespace
}  // namespace ui
