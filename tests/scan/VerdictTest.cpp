// SPDX-License-Identifier: GPL-3.0-or-later
// The verdict on a single number is the run's data, given where the window
// shows it: prime or composite as the pipeline decided (a Fermat liar is
// prime unless LogB catches it), none for a number the pipeline never decides, and none again
// from the start of the next run, a range's, in the same window.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/FreshWindow.h"
#include "ui/Form1.h"

namespace {

TEST(Verdict, TheRunGivesItAsTheWindowShowsIt) {
  struct Case {
    const char* number;
    bool logB;
    std::optional<bool> verdict;
    const char* caption;
  };
  const Case cases[] = {
      {"97", true, true, "Prime"},
      // A Carmichael number passes every base; LogB catches this one.
      {"29341", false, true, "Prime"},
      {"29341", true, false, "Composite"},
      {"25", true, false, "Composite"},
      {"1", true, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    testsupport::FreshWindow fresh;
    ui::Form1& f = fresh.form;
    // Every caption change of the label must find the verdict as it stands.
    std::optional<bool> atCaption;
    f.lbPrimeCnt.observer = [&](platform::Change change) {
      if (change == platform::Change::Caption) atCaption = f.state.verdict;
    };
    f.ckLog.setChecked(c.logB);
    f.txStart.setText(c.number);
    f.txEnd.setText("");
    f.Command1.click();
    EXPECT_EQ(f.state.verdict, c.verdict);
    EXPECT_EQ(f.lbPrimeCnt.caption(), c.caption);
    if (c.verdict) {
      EXPECT_EQ(atCaption, c.verdict);
    }

    f.txStart.setText("2");
    f.txEnd.setText("30");
    f.Command1.click();
    EXPECT_EQ(f.state.verdict, std::nullopt) << "a range's run gives no verdict";
  }
}

}  // namespace
