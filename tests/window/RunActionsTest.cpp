// SPDX-License-Identifier: GPL-3.0-or-later
// The window's operations that start, pause, clear and end a run: the
// second button and Esc, the mode list's events, a Test press during a run,
// range edits during a run, and closing.

#include <string>
#include <vector>

#include "scan/RunFixture.h"

namespace {

class RunActionsTest : public scantest::RunFixture {};

TEST_F(RunActionsTest, EscapeAndSecondButton) {
  // Running: Esc pauses.
  AfterNumber("3", [this] {
    form.userKeyDown(27);
  });
  Scan("2", "9");
  EXPECT_EQ(form.state.resumeN, 4);
  platform.onEveryYield = nullptr;

  // Other keys do nothing.
  int key = 13;
  form.onKeyDown(key);
  EXPECT_EQ(key, 13);
  EXPECT_EQ(form.lsPrimes.listCount() + form.lsComp.listCount(), 2);

  // Idle: the first Esc clears, the second ends the program.
  key = 27;
  form.onKeyDown(key);
  EXPECT_EQ(form.Command2.caption(), "&Close");
  EXPECT_TRUE(form.state.isCleared);
  EXPECT_EQ(form.state.resumeN, 0);
  EXPECT_EQ(platform.endRequests, 0);
  form.onKeyDown(key);
  EXPECT_EQ(platform.endRequests, 1);
}

TEST_F(RunActionsTest, RunStartClearsTheClearedState) {
  form.Command2.click();  // Idle: clear
  ASSERT_TRUE(form.state.isCleared);
  Scan("2", "3");
  EXPECT_FALSE(form.state.isCleared);
  form.Command2.click();  // clears again rather than ending the program
  EXPECT_EQ(platform.endRequests, 0);
}

TEST_F(RunActionsTest, ModeListPausesAndChoosingResumes) {
  // Opening the list pauses after the number; choosing an item resumes.
  AfterNumber("4", [this] { form.cbCorvanic.userDropDown(); });
  Scan("2", "7");
  EXPECT_EQ(form.state.resumeN, 5);
  platform.onEveryYield = nullptr;
  form.cbCorvanic.userChoose(2);
  EXPECT_EQ(Filed(), (std::vector<std::string>{"2", "3", "4", "5", "6", "7"}));
  EXPECT_EQ(form.Command2.caption(), "&Clear");
}

TEST_F(RunActionsTest, ChoosingWhileStoppingWithdrawsTheStop) {
  AfterNumber("4", [this] {
    form.cbCorvanic.userDropDown();
    form.cbCorvanic.userChoose(1);
  });
  Scan("2", "7");
  EXPECT_EQ(Filed(), (std::vector<std::string>{"2", "3", "4", "5", "6", "7"}));
  EXPECT_EQ(form.state.resumeN, 0);
}

TEST_F(RunActionsTest, ModeListOpenedWithoutRunStopsTheNextRunEarly) {
  form.cbCorvanic.userDropDown();
  Scan("2", "7");
  EXPECT_EQ(Filed(), (std::vector<std::string>{"2"}));
  EXPECT_EQ(form.state.resumeN, 3);
}

// A Test press inside a yield of the run is ignored: no second run nested
// in the first.
TEST_F(RunActionsTest, TestPressDuringRunIsIgnored) {
  int presses = 0;
  platform.onEveryYield = [this, &presses] {
    if (presses++ < 3) form.Command1.click();
  };
  Scan("2", "5");
  EXPECT_EQ(Filed(), (std::vector<std::string>{"2", "3", "4", "5"}));
  // A mode chosen while a paused run is resumed behaves the same way.
  AfterNumber("3", [this] { form.Command2.click(); });
  form.Command2.click();  // clear
  Scan("2", "5");
  platform.onEveryYield = [this] { form.cbCorvanic.userChoose(0); };
  form.Command1.click();
  EXPECT_EQ(Filed(), (std::vector<std::string>{"2", "3", "4", "5"}));
}

// An edit of a range field during a run pauses it and keeps the results.
TEST_F(RunActionsTest, RangeEditDuringRunPauses) {
  AfterNumber("4", [this] { form.txStart.setText("8"); });
  Scan("2", "9");
  EXPECT_EQ(Filed(), (std::vector<std::string>{"2", "3", "4"}));
  EXPECT_EQ(form.state.resumeN, 5);
  ExpectIdleAfterRun();
}

TEST_F(RunActionsTest, ClosingTheWindowEndsTheProgram) {
  AfterNumber("3", [this] { form.userClose(); });
  Scan("2", "4");
  EXPECT_EQ(platform.endRequests, 1);
}

}  // namespace
