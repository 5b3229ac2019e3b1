// SPDX-License-Identifier: GPL-3.0-or-later
// The rule of what the Root window carries from one number to the next,
// held against RootSampling itself: where the rule finds nothing carried, a
// fresh window started in the middle of a range files the rows that one
// window over the whole range files from there on; where it names a step,
// the two differ.

#include "scan/RootWindow.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/Number.h"
#include "platform/NumberText.h"
#include "support/FreshWindow.h"

namespace scantest {
namespace {

using platform::Number;
using scan::RootCarry;

/// A window bound of 10^-305 (or 2 * 10^-305) written without an exponent,
/// since the window text splits at its first "-".
std::string TinyBound(char digit) { return "." + std::string(304, '0') + digit; }

struct Filed {
  std::vector<std::string> rows;  ///< "<number>|<list>|<row>", in the order filed
  std::string status;             ///< txErr at the end
};

/// One fresh window over first .. last with Root sampling alone (no Fermat
/// test, no LogB), so that every candidate reaches the Root window; the rows
/// of the numbers from `from` on.
Filed RunFrom(const scan::RootOptions& root, const std::string& first, const std::string& last,
          const Number& from) {
  testsupport::FreshWindow fresh;
  ui::Form1& form = fresh.form;
  form.ckFermat.setChecked(false);
  form.ckLog.setChecked(false);
  form.ckCube.setChecked(root.on);
  form.txExp.setText(root.exp);
  form.txCubeRoot.setText(root.window);
  Filed filed;
  for (platform::ListBox* list : {&form.lsPrimes, &form.lsComp, &form.lsPseudo}) {
    list->observer = [&filed, &form, &from, list](platform::Change change) {
      if (change != platform::Change::RowAppended || form.state.curN < from) return;
      filed.rows.push_back(form.state.curN.toText() + "|" + list->name() + "|" +
                           list->list(list->listCount() - 1));
    };
  }
  form.txStart.setText(first);
  form.txEnd.setText(last);
  form.Command1.click();
  filed.status = form.txErr.text();
  return filed;
}

scan::Range RangeOf(const char* first, const char* last) {
  return {platform::ParseNumber(first, {}), platform::ParseNumber(last, {})};
}

TEST(RootWindowCarries, AgreesWithAFreshWindowInTheMiddle) {
  struct Case {
    const char* name;
    scan::RootOptions root;
    const char* first;
    const char* middle;
    const char* last;
    std::optional<RootCarry::Step> step;  ///< the step that carries, if any
    std::string text;                     ///< its text
  };
  const std::string tiny = TinyBound('1') + "-" + TinyBound('2');
  const std::vector<Case> cases = {
      {"the defaults", {true, "3", ".75-1.25"}, "1000", "2000", "3000", {}, ""},
      {"Root off", {false, ".01", tiny}, "1190", "1400", "1600", {}, ""},
      // n^100 passes the range of a double from 1210 on: those numbers keep
      // the window of the last number before; a fresh window has none.
      {"a root that fails from 1210 on", {true, ".01", tiny}, "1190", "1400", "1600",
       RootCarry::Step::Root, ".01"},
      // sqrt(n) times 10^307 passes a double: the upper end keeps the root
      // of the first number, 118, where a fresh window after the square
      // 14400 takes 120.
      {"an upper bound that fails", {true, "2", ".5-1e307"}, "14000", "14400", "14500",
       RootCarry::Step::Bound, "1e307"},
      {"a lower bound that fails", {true, "2", "1e307-2"}, "14000", "14400", "14500",
       RootCarry::Step::Bound, "1e307"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto carry = scan::RootWindowCarries(c.root, RangeOf(c.first, c.last));
    ASSERT_EQ(carry.has_value(), c.step.has_value());
    if (carry) {
      EXPECT_EQ(carry->step, *c.step);
      EXPECT_EQ(carry->text, c.text);
    }
    const Number middle = platform::ParseNumber(c.middle, {});
    const Filed whole = RunFrom(c.root, c.first, c.last, middle);
    const Filed fresh = RunFrom(c.root, c.middle, c.last, middle);
    ASSERT_FALSE(fresh.rows.empty());
    const bool same = whole.rows == fresh.rows && whole.status == fresh.status;
    EXPECT_EQ(same, !c.step) << whole.rows.size() << " rows against " << fresh.rows.size()
                             << "; " << whole.status << " / " << fresh.status;
  }
}

// A root of 0 at every number (no root, or one below 1) leaves the window
// at 0 - 0 whatever its text: nothing is carried. (Such a run ends at its
// first number in the window, dividing by 0.)
TEST(RootWindowCarries, NothingWhereTheRootIsZeroThroughout) {
  struct Case {
    const char* name;
    scan::RootOptions root;
  };
  const Case cases[] = {
      {"n^100 beyond a double for every number", {true, ".01", "1e307-1e307"}},
      {"a degree of 0", {true, "0", "1e307-2"}},
      {"a degree that is no number", {true, "abc", "1e307-2"}},
      {"n^(-1/2), a bound that is no number", {true, "-2", "abc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(scan::RootWindowCarries(c.root, RangeOf("1300", "1600")));
  }
}

}  // namespace
}  // namespace scantest
