// SPDX-License-Identifier: GPL-3.0-or-later
// The scan command's exit status comes from the run's recorded end alone:
// runs that end each way, on a window with no display, and the same ends
// with their messages reworded.

#include <gtest/gtest.h>
#include <errno.h>
#include <signal.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "headless/ScanCommand.h"
#include "headless/ScanOutcome.h"
#include "scan/RunEnd.h"
#include "support/FreshWindow.h"
#include "ui/Form1.h"

namespace {

using scan::RunEndKind;

TEST(ExitStatus, FollowsHowTheRunEndedNotItsMessage) {
  struct Case {
    const char* name;
    std::string start, end;
    std::function<void(ui::Form1&, testsupport::FakePlatform&)> setup;
    RunEndKind kind;
    int status;
  };
  const std::vector<Case> cases = {
      {"completed", "2", "9", nullptr, RunEndKind::Completed, 0},
      {"range refused", std::string(28, '1'), "5", nullptr, RunEndKind::Refused, 1},
      {"overflow", "5", "8",
       [](ui::Form1& f, testsupport::FakePlatform&) {
         f.txLogx.setText("*99999999999999999999999999999999");
       },
       RunEndKind::Failed, 1},
      {"paused", "2", "9",
       [](ui::Form1& f, testsupport::FakePlatform& fake) {
         fake.at(2, [&f] { f.Command2.click(); });
       },
       RunEndKind::Paused, 130},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::FreshWindow fresh;
    testsupport::FakePlatform& fake = fresh.platform;
    ui::Form1& form = fresh.form;
    if (c.setup) c.setup(form, fake);
    form.txStart.setText(c.start);
    form.txEnd.setText(c.end);
    form.Command1.click();
    ASSERT_TRUE(fresh.behaviour.lastRunEnd().has_value());
    scan::RunEnd end = *fresh.behaviour.lastRunEnd();
    EXPECT_EQ(end.kind, c.kind);
    EXPECT_EQ(headless::ExitStatus(end, SIGINT), c.status);
    end.message = "Worded otherwise.";
    EXPECT_EQ(headless::ExitStatus(end, SIGINT), c.status);
    // The signal that stopped the run shows in its status, and only there.
    EXPECT_EQ(headless::ExitStatus(end, SIGTERM), c.status == 130 ? 143 : c.status);
  }
}

// A second stop signal ends the run at once: after a failed write of the
// rows it ends as that failure (a closed pipe quietly), not as a stop.
TEST(ExitStatus, AStopAtOnceAfterAFailedWriteEndsAsTheFailure) {
  struct Case {
    const char* name;
    std::optional<int> writeError;
    int signal;
    int status;
    const char* error;
  };
  const Case cases[] = {
      {"rows written", std::nullopt, SIGINT, 130, ""},
      {"rows written, SIGTERM first", std::nullopt, SIGTERM, 143, ""},
      {"a full disk", ENOSPC, SIGINT, 1, "cannot write the results: No space left on device"},
      {"a closed pipe", EPIPE, SIGTERM, 141, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const headless::Outcome end = headless::StoppedAtOnceOutcome(c.writeError, c.signal);
    EXPECT_EQ(end.status(), c.status);
    EXPECT_EQ(end.error, c.error);
  }
}

}  // namespace
