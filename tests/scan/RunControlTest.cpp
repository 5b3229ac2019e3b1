// SPDX-License-Identifier: GPL-3.0-or-later
// The run: reading the range, the loop's ending, pausing and resuming, the
// error report in the status box, and the run's recorded end. The window's
// operations that start and pause it are tested in tests/window.

#include <functional>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/NumberText.h"
#include "scan/RunControl.h"
#include "scan/RunFixture.h"
#include "window/Behaviour.h"

namespace scantest {
namespace {

using platform::ErrorKind;
using platform::SystemColor;
using scan::RunEndKind;

class RunControlTest : public RunFixture {};

TEST_F(RunControlTest, RangeFromTheTwoFields) {
  struct Case {
    const char* start;
    const char* end;
    std::vector<std::string> filed;
    bool single;
  };
  const std::vector<Case> cases = {
      {"10", "5", {"10"}, true},  // collapses to the start, not swapped
      {"", "97", {"97"}, true},
      {"97", "", {"97"}, true},
      {"97", "97", {"97"}, true},
      {" 7 ", "9", {"7", "8", "9"}, false},
      {"-2", "1", {"-2", "-1", "0", "1"}, false},
      {"1.5", "3", {"1.5", "2.5"}, false},  // steps of exactly 1 from a fractional start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " .. " + c.end);
    testsupport::FreshWindow fresh;
    ui::Form1& f = fresh.form;
    f.ckFermat.setChecked(false);
    f.ckLog.setChecked(false);
    f.txStart.setText(c.start);
    f.txEnd.setText(c.end);
    f.lbPrimeCnt.setCaption("untouched");
    f.Command1.click();
    EXPECT_EQ(Filed(f), c.filed);
    EXPECT_EQ(f.lbPrimeCnt.caption() == "Prime" || f.lbPrimeCnt.caption() == "Composite",
              c.single);
    EXPECT_EQ(f.txStart.text(), platform::TrimBlanks(c.start));
  }
}

// A continued run (fromN, as the command line's --from sets it) starts at
// the first number of the range from fromN on, in the range's own steps.
TEST_F(RunControlTest, ContinuedRunStartsAtTheFirstNumberFromFromN) {
  struct Case {
    const char* start;
    const char* end;
    const char* from;
    std::vector<std::string> filed;
  };
  const std::vector<Case> cases = {
      {"1", "5", "3", {"3", "4", "5"}},
      {"1", "5", "3.2", {"4", "5"}},
      {"1.5", "5", "3", {"3.5", "4.5"}},
      {"1", "5", "-3", {"1", "2", "3", "4", "5"}},  // before the range: all of it
      {"-10", "-7", "-8.5", {"-8", "-7"}},
      {"1", "5", "5", {"5"}},
      {"1", "5", "6", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " .. " + c.end + " from " + c.from);
    testsupport::FreshWindow fresh;
    ui::Form1& f = fresh.form;
    f.ckFermat.setChecked(false);
    f.ckLog.setChecked(false);
    f.txStart.setText(c.start);
    f.txEnd.setText(c.end);
    f.state.fromN = platform::ParseNumber(c.from, {});
    f.Command1.click();
    EXPECT_EQ(Filed(f), c.filed);
  }
}

// Numbers below 2: filed as composite with nothing after the separator,
// not counted, no stage run.
TEST_F(RunControlTest, NumbersBelowTwoTakeTheCompositeEntry) {
  form.ckFermat.setChecked(true);
  form.ckLog.setChecked(true);
  Scan("-3", "1");
  EXPECT_EQ(Rows(form.lsComp), (std::vector<std::string>{"-3   :   ", "-2   :   ", "-1   :   ",
                                                          "0   :   ", "1   :   "}));
  EXPECT_EQ(form.state.testedCount, 0u);
  EXPECT_EQ(form.lbLogR.caption(), "");

  form.txStart.setText("1");
  form.txEnd.setText("");  // clears the results, lbPrimeCnt included
  form.lbPrimeCnt.setCaption("kept");
  form.Command1.click();
  EXPECT_EQ(form.lbPrimeCnt.caption(), "kept");
}

TEST_F(RunControlTest, TooLongRangeText) {
  struct Case {
    std::string start, end;
    const platform::TextBox* focus;
  };
  const std::string long28(28, '1');
  const std::vector<Case> cases = {
      {long28, "5", &form.txStart},
      {"5", long28, &form.txEnd},
      {long28, long28, &form.txStart},
      {"-" + std::string(27, '1'), "5", &form.txStart},  // the sign counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start + " .. " + c.end);
    form.txErr.setText("Status: Normal");
    form.Command2.setCaption("&Close");
    Scan(c.start, c.end);
    EXPECT_EQ(form.txErr.text(), "Numbers cannot exceed 27 digits.");
    EXPECT_EQ(LastEnd().kind, RunEndKind::Refused);
    EXPECT_EQ(LastEnd().message, form.txErr.text());
    EXPECT_EQ(form.txErr.foreColor(), SystemColor::ButtonText);
    EXPECT_EQ(form.txErr.backColor(), SystemColor::Window);
    EXPECT_TRUE(c.focus->hasFocus());
    EXPECT_EQ(form.Command2.caption(), "&Pause");
    EXPECT_FALSE(form.Timer1.timerEnabled());
    EXPECT_FALSE(form.state.isRunning);
    EXPECT_EQ(form.lsComp.listCount() + form.lsPrimes.listCount(), 0);
  }
  // 27 characters are accepted.
  Scan(std::string(27, '9'), "");
  EXPECT_EQ(Rows(form.lsPrimes),
            (std::vector<std::string>{std::string(27, '9') + "   :   3;"}));
  EXPECT_EQ(LastEnd().kind, RunEndKind::Completed);
}

TEST_F(RunControlTest, ErrorsEndTheRunInTheStatusBox) {
  struct Case {
    const char* name;
    std::function<void(ui::Form1&)> setup;
    const char* start;
    const char* end;
    std::string message;  // empty: any description beyond "Error:\r\n"
    int filed;            // rows filed before the error
    ErrorKind kind;       // the RunError's kind, as the run's end records it
  };
  const std::vector<Case> cases = {
      {"both fields empty", nullptr, "", "", "", 0, ErrorKind::TypeMismatch},
      {"a range text that is no number", nullptr, "12x", "20", "", 0, ErrorKind::TypeMismatch},
      {"overflow in a stage", [](ui::Form1& f) {
         f.ckLog.setChecked(true);
         f.txLogx.setText("*99999999999999999999999999999999");
       },
       "5", "8", "Number or range exceeds bounds of program.", 0, ErrorKind::Overflow},
      {"txLogx whose rest is no number", [](ui::Form1& f) {
         f.ckLog.setChecked(true);
         f.txLogx.setText("^a");
       },
       "7", "8", "", 0, ErrorKind::TypeMismatch},
      {"Root window with the divisor 0", [](ui::Form1& f) {
         f.ckCube.setChecked(true);
         f.txExp.setText("0");
       },
       // 23 is too small for Root; 24 is filtered.
       "23", "30", "Division by zero", 2, ErrorKind::DivisionByZero},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::FreshWindow fresh;
    ui::Form1& f = fresh.form;
    f.ckFermat.setChecked(false);
    f.ckLog.setChecked(false);
    if (c.setup) c.setup(f);
    f.state.resumeN = 0;
    f.txStart.setText(c.start);
    f.txEnd.setText(c.end);
    f.Command1.click();
    const std::string& text = f.txErr.text();
    ASSERT_EQ(text.rfind("Error:\r\n", 0), 0u) << text;
    if (!c.message.empty()) {
      EXPECT_EQ(text.substr(8), c.message);
    } else {
      EXPECT_GT(text.size(), 8u);
      EXPECT_NE(text.substr(8), "Number or range exceeds bounds of program.");
      EXPECT_NE(text.back(), ' ');
    }
    EXPECT_EQ(f.txErr.foreColor(), SystemColor::ButtonText);
    EXPECT_EQ(f.txErr.backColor(), SystemColor::Window);
    EXPECT_EQ(f.lsPrimes.listCount() + f.lsComp.listCount(), c.filed);
    EXPECT_FALSE(f.Timer1.timerEnabled());
    EXPECT_EQ(f.Command2.caption(), "&Clear");
    EXPECT_FALSE(f.state.isRunning);
    EXPECT_EQ(f.state.resumeN, 0);
    ASSERT_TRUE(fresh.behaviour.lastRunEnd().has_value());
    const scan::RunEnd& end = *fresh.behaviour.lastRunEnd();
    EXPECT_EQ(end.kind, RunEndKind::Failed);
    EXPECT_EQ(end.errorKind, c.kind);
    EXPECT_EQ("Error:\r\n" + end.message, text);
    EXPECT_EQ(end.resumeN, 0);
  }
}

TEST_F(RunControlTest, PauseFilesTheNumberAndResumesAfterIt) {
  platform.tick = 1000;
  AfterNumber("5", [this] {
    EXPECT_EQ(form.Command2.caption(), "&Pause");
    EXPECT_TRUE(form.Timer1.timerEnabled());
    form.Command2.click();
    EXPECT_TRUE(form.state.stopRequested);
    EXPECT_EQ(form.Command2.caption(), "&Clear");
  });
  Scan("2", "9");
  EXPECT_EQ(Filed(), (std::vector<std::string>{"2", "3", "4", "5"}));
  EXPECT_EQ(form.state.resumeN, 6);
  EXPECT_EQ(LastEnd().kind, RunEndKind::Paused);
  EXPECT_EQ(LastEnd().resumeN, 6);
  ExpectIdleAfterRun();
  const float startTick = form.state.startTick;

  // The resumed run keeps the labels and the start tick of the first part.
  platform.tick = 5000;
  platform.onEveryYield = nullptr;
  form.stMissed.setCaption("kept");
  form.Command1.click();
  EXPECT_EQ(Filed(), (std::vector<std::string>{"2", "3", "4", "5", "6", "7", "8", "9"}));
  EXPECT_EQ(form.stMissed.caption(), "kept");
  EXPECT_EQ(form.state.startTick, startTick);
  EXPECT_EQ(LastEnd().kind, RunEndKind::Completed);
  EXPECT_EQ(LastEnd().resumeN, 0);
  // A completed resumed run keeps its resume point: Test runs from there again.
  EXPECT_EQ(form.state.resumeN, 6);
  form.Command1.click();
  EXPECT_EQ(form.lsPrimes.listCount() + form.lsComp.listCount(), 12);
}

TEST_F(RunControlTest, FreshRunResetsLabelsAndTakesTheStartTick) {
  platform.tick = 4321;
  form.stMissed.setCaption("x");
  Scan("2", "3");
  EXPECT_EQ(form.state.startTick, 4321.0f);
  EXPECT_EQ(form.stMissed.caption(), "Ignored: 0");
  EXPECT_EQ(form.lbMissedCnt.caption(), "0");
  EXPECT_EQ(form.lbResistCnt.caption(), "0");
  EXPECT_EQ(form.stResistant.caption(), "Resistant: 0");
  EXPECT_EQ(form.lbPseudos.caption(), "0");
  ExpectIdleAfterRun();
  // The lists were refitted after the numbers: 8 characters, a pixel each
  // on the fake platform, and the scroll bar.
  EXPECT_EQ(form.lsPrimes.horizontalExtent(), 8 + 17);
  // A completed run appends to what is there.
  Scan("2", "3");
  EXPECT_EQ(Numbers(form.lsPrimes), (std::vector<std::string>{"2", "3", "2", "3"}));
  EXPECT_EQ(form.state.primeCount, 4u);
}

TEST_F(RunControlTest, StopAfterTheLastNumberLeavesNothingToResume) {
  AfterNumber("3", [this] { form.Command2.click(); });
  Scan("2", "3");
  EXPECT_EQ(form.state.resumeN, 4);
  EXPECT_EQ(LastEnd().kind, RunEndKind::Paused);
  EXPECT_EQ(LastEnd().resumeN, 4);
  platform.onEveryYield = nullptr;
  form.Command1.click();
  EXPECT_EQ(Filed(), (std::vector<std::string>{"2", "3"}));
  ExpectIdleAfterRun();
}

TEST_F(RunControlTest, RunResumedAtItsLastNumberIsSingleNumberMode) {
  form.ckFermat.setChecked(true);
  AfterNumber("8", [this] { form.Command2.click(); });
  Scan("7", "9");
  platform.onEveryYield = nullptr;
  form.Command1.click();
  // 9 alone: the filter lets it on with "3;", the Fermat test rejects it.
  EXPECT_EQ(form.lbPrimeCnt.caption(), "Composite");
  EXPECT_EQ(form.lsComp.list(form.lsComp.listCount() - 1), "9   :   3;");
}

/// Rows in the three main lists and in lsMissed before a run, each list
/// showing its first row, so that a scroll at the run's end shows.
void FillListsBeforeTheRun(ui::Form1& form) {
  for (platform::ListBox* list : {&form.lsPrimes, &form.lsComp, &form.lsPseudo, &form.lsMissed}) {
    for (const char* row : {"earlier 1", "earlier 2", "earlier 3"}) list->addItem(row);
    list->setTopIndex(0);
  }
}

// A paused run shows the newest rows of lsPrimes, lsComp and lsPseudo
// (lsPseudo got no row from this run); lsMissed is left where it was.
TEST_F(RunControlTest, StopScrollsTheThreeMainLists) {
  AfterNumber("12", [this] { form.Command2.click(); });
  form.txStart.setText("2");
  form.txEnd.setText("20");
  FillListsBeforeTheRun(form);
  form.Command1.click();
  ASSERT_EQ(LastEnd().kind, RunEndKind::Paused);
  EXPECT_EQ(form.lsPrimes.topIndex(), form.lsPrimes.listCount() - 1);
  EXPECT_EQ(form.lsComp.topIndex(), form.lsComp.listCount() - 1);
  EXPECT_EQ(form.lsPseudo.topIndex(), 2);
  EXPECT_EQ(form.lsMissed.topIndex(), 0);
}

// A number whose stage loop would run practically for ever (a LogB power of
// 100) is given up once a stop request has stood long enough: it is not
// filed, the run pauses at it, and resuming with saner options files it.
TEST_F(RunControlTest, StandingStopGivesUpAnEndlessNumber) {
  form.ckLog.setChecked(true);
  form.txLogx.setText("^100");
  platform.at(10, [this] { form.Command2.click(); });
  form.txStart.setText("1000003");
  form.txEnd.setText("1000010");
  FillListsBeforeTheRun(form);
  form.Command1.click();
  EXPECT_FALSE(form.state.isRunning);
  EXPECT_EQ(form.Command2.caption(), "&Clear");
  EXPECT_EQ(form.state.resumeN, platform::Number(1000003));
  EXPECT_EQ(LastEnd().kind, RunEndKind::GivenUp);
  EXPECT_EQ(LastEnd().resumeN, platform::Number(1000003));
  EXPECT_EQ(form.lsPrimes.listCount(), 3);
  EXPECT_EQ(form.lsComp.listCount(), 3);
  EXPECT_EQ(form.txErr.text().rfind("Status: Normal", 0), 0u);
  // The run ends as a pause does: the three main lists show their newest rows.
  EXPECT_EQ(form.lsPrimes.topIndex(), 2);
  EXPECT_EQ(form.lsComp.topIndex(), 2);
  EXPECT_EQ(form.lsPseudo.topIndex(), 2);
  EXPECT_EQ(form.lsMissed.topIndex(), 0);

  form.txLogx.setText("^2");
  form.Command1.click();
  ASSERT_GE(form.lsPrimes.listCount(), 4);
  EXPECT_EQ(form.lsPrimes.list(3).rfind("1000003   :   ", 0), 0u);
}

}  // namespace
}  // namespace scantest
