// SPDX-License-Identifier: GPL-3.0-or-later
// Control objects: the event rule (a program change raises the user's event,
// an unchanged value raises nothing) and the list's row bookkeeping, which
// the 32000-row cap exercises on every number of a run.

#include "platform/Controls.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/RunError.h"

namespace platform {
namespace {

/// A window with one control of each kind that raises events, and a log of
/// what their observers and handlers saw.
struct Window {
  Form form{"Form1", "Test", Rect{0, 0, 9000, 6000}};
  TextBox text{"txStart", &form, Rect{}, "12"};
  CheckBox check{"ckLog", &form, Rect{}, "LogB"};
  ComboBox combo{"cbtimes", &form, Rect{}, {"Auto", "All", "First"}};
  ListBox list{"lsPrimes", &form, Rect{}};
  std::vector<std::string> log;

  Window() {
    text.observer = [this](Change c) { log.push_back(c == Change::Caption ? "text shown" : "text other"); };
    text.onChange = [this] { log.push_back("change " + text.text()); };
    check.onClick = [this] { log.push_back(check.checked() ? "click on" : "click off"); };
    combo.onClick = [this] { log.push_back("chosen " + std::to_string(combo.listIndex())); };
  }

  /// The log since the last call.
  std::vector<std::string> take() { return std::exchange(log, {}); }

  void fill(int rows) {
    for (int i = 0; i < rows; ++i) list.addItem("row " + std::to_string(i));
  }
};

using Log = std::vector<std::string>;

TEST(Controls, ProgramChangesRaiseTheUsersEvents) {
  Window w;
  w.text.setText("12");
  EXPECT_EQ(w.take(), Log{}) << "an identical text raises nothing";
  w.text.setText("1\xC3\xA4" "5");
  EXPECT_EQ(w.take(), (Log{"text shown", "change 1\xC3\xA4" "5"}));
  EXPECT_EQ(w.text.selStart(), 0) << "a program-set text opens at its start";
  EXPECT_EQ(w.text.selLength(), 0);
  w.text.setSelection(1, 2);
  w.take();
  w.text.setText("long enough to scroll");
  EXPECT_EQ(w.text.selStart(), 0);
  EXPECT_EQ(w.text.selLength(), 0);
  w.take();
  w.text.userEdit("7\xC3\xA4" "5");
  EXPECT_EQ(w.take(), (Log{"text shown", "change 7\xC3\xA4" "5"}));
  EXPECT_EQ(w.text.selStart(), 3) << "after typing, the caret follows the text, counted in code points";

  w.check.setChecked(true);  // the handler sees the new state, before setChecked returns
  EXPECT_EQ(w.take(), Log{"click on"});
  w.check.setChecked(true);
  EXPECT_EQ(w.take(), Log{});
  w.check.userToggle();
  EXPECT_EQ(w.take(), Log{"click off"});

  w.combo.setListIndex(1);
  w.combo.setListIndex(1);  // unchanged: nothing
  EXPECT_EQ(w.take(), Log{"chosen 1"});
  w.combo.userChoose(1);  // the user choosing the chosen item still raises it
  w.combo.userChoose(2);
  w.combo.userChoose(7);  // not an item: ignored
  EXPECT_EQ(w.take(), (Log{"chosen 1", "chosen 2"}));
  try {
    w.combo.setListIndex(3);
    ADD_FAILURE() << "no error";
  } catch (const RunError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::OutOfRange);
  }
  EXPECT_EQ(w.combo.listIndex(), 2);
}

TEST(Controls, FocusAndKeyPreview) {
  Window w;
  int gotFocus = 0;
  w.text.onGotFocus = [&] { ++gotFocus; };
  w.text.setFocus();
  w.text.userFocus();
  EXPECT_EQ(gotFocus, 1);
  EXPECT_EQ(w.form.activeControl(), &w.text);
  w.check.setFocus();
  EXPECT_FALSE(w.text.hasFocus());

  w.form.onKeyDown = [](int& key) {
    if (key == 27) key = 0;  // swallow Esc
  };
  EXPECT_FALSE(w.form.userKeyDown(27));
  EXPECT_TRUE(w.form.userKeyDown(13));
}

TEST(ListBox, RemovingRowsKeepsCurrentAndTopRows) {
  const struct {
    const char* name;
    int removed;
    int listIndex;  // after removing, from 5
    int topIndex;   // after removing, from 3
    const char* first;
  } cases[] = {
      {"the first row", 0, 4, 2, "row 1"},
      {"a row above both", 2, 4, 2, "row 0"},
      {"the top row", 3, 4, 3, "row 0"},
      {"the current row", 5, -1, 3, "row 0"},
      {"the last row", 9, 5, 3, "row 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Window w;
    w.fill(10);
    w.list.setListIndex(5);
    w.list.setTopIndex(3);
    const std::string current = w.list.list(5);
    w.list.removeItem(c.removed);
    EXPECT_EQ(w.list.listCount(), 9);
    EXPECT_EQ(w.list.listIndex(), c.listIndex);
    EXPECT_EQ(w.list.topIndex(), c.topIndex);
    EXPECT_EQ(w.list.list(0), c.first);
    if (c.listIndex >= 0) {
      EXPECT_EQ(w.list.list(c.listIndex), current);
    }
  }
}

TEST(ListBox, SelectionCountFollowsRemovalsAndMode) {
  Window w;
  w.fill(4);
  w.list.setSelected(0, true);
  w.list.setSelected(2, true);  // single selection: row 0 drops out
  EXPECT_EQ(w.list.selCount(), 1);
  EXPECT_FALSE(w.list.selected(0));
  w.list.setMultiSelect(true);
  w.list.setSelected(0, true);
  w.list.setSelected(0, true);
  EXPECT_EQ(w.list.selCount(), 2);
  w.list.removeItem(0);
  EXPECT_EQ(w.list.selCount(), 1);
  EXPECT_TRUE(w.list.selected(1));  // former row 2
  w.list.clear();
  EXPECT_EQ(w.list.selCount(), 0);
  EXPECT_EQ(w.list.listIndex(), -1);
  EXPECT_EQ(w.list.topIndex(), 0);
}

TEST(ListBox, RowsTheListDoesNotHave) {
  Window w;
  w.fill(2);
  for (int bad : {-1, 2}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(w.list.rowOrEmpty(bad), "");
    for (auto call : {+[](ListBox& l, int i) { (void)l.list(i); }, +[](ListBox& l, int i) { l.removeItem(i); },
                      +[](ListBox& l, int i) { l.setSelected(i, true); }}) {
      try {
        call(w.list, bad);
        ADD_FAILURE() << "no error";
      } catch (const RunError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::OutOfRange);
      }
    }
  }
  w.list.setTopIndex(50);
  EXPECT_EQ(w.list.topIndex(), 1);
  EXPECT_EQ(w.list.listCount(), 2);
}

// The row cap of the result lists is the scan's (tests/scan, ListCaps); here
// the list's own part of it: dropping the front row moves the top row with
// the rows, and the running totals count every append and front removal,
// across a clear too. The list is as full as a capped list gets.
TEST(ListBox, FrontRemovalsMoveTheTopRowAndCountInTheTotals) {
  constexpr int kCap = 32000;
  Window w;
  int appended = 0, removed = 0;
  w.list.observer = [&](Change c) {
    if (c == Change::RowAppended) ++appended;
    if (c == Change::RowRemoved) ++removed;
  };
  w.fill(kCap + 1);
  w.list.setTopIndex(kCap - 10);
  w.list.removeItem(0);
  EXPECT_EQ(w.list.listCount(), kCap);
  EXPECT_EQ(w.list.list(0), "row 1");
  EXPECT_EQ(w.list.list(kCap - 1), "row 32000");
  EXPECT_EQ(w.list.topIndex(), kCap - 11);
  // As a run at the cap does: every new row pushes the oldest out.
  for (int i = 0; i < 500; ++i) {
    w.list.addItem("more " + std::to_string(i));
    if (w.list.listCount() > kCap) w.list.removeItem(0);
  }
  EXPECT_EQ(w.list.listCount(), kCap);
  EXPECT_EQ(w.list.appendedTotal(), 32501u);
  EXPECT_EQ(w.list.removedFrontTotal(), 501u);
  EXPECT_EQ(w.list.list(0), "row 501");
  EXPECT_EQ(w.list.list(kCap - 1), "more 499");
  EXPECT_EQ(appended, 32501);
  EXPECT_EQ(removed, 501);
  // Clearing starts the rows afresh but keeps the running totals.
  w.list.clear();
  EXPECT_EQ(w.list.listCount(), 0);
  EXPECT_EQ(w.list.appendedTotal(), 32501u);
  EXPECT_EQ(w.list.removedFrontTotal(), 501u);
}

// Rows keep their order while the front moves on and the list grows past
// the rows it held, with removals at the front, in the middle and the end.
TEST(ListBox, RowsKeepTheirOrderAcrossFrontRemovalsAndGrowth) {
  Window w;
  w.fill(20);
  for (int i = 0; i < 10; ++i) w.list.removeItem(0);
  for (int i = 20; i < 50; ++i) w.list.addItem("row " + std::to_string(i));
  w.list.removeItem(5);                      // row 15
  w.list.removeItem(w.list.listCount() - 1);  // row 49
  std::vector<std::string> expected;
  for (int i = 10; i < 49; ++i) {
    if (i != 15) expected.push_back("row " + std::to_string(i));
  }
  std::vector<std::string> rows;
  for (int i = 0; i < w.list.listCount(); ++i) rows.push_back(w.list.list(i));
  EXPECT_EQ(rows, expected);
}

/// Three lists of one window, two of them under its row-text budget.
struct BudgetWindow {
  Form form{"Form1", "Test", Rect{0, 0, 9000, 6000}};
  ListBox a{"lsPrimes", &form, Rect{}};
  ListBox b{"lsComp", &form, Rect{}};
  ListBox table{"cbtimes", &form, Rect{}};
  RowTextBudget& budget = form.rowTextBudget();

  BudgetWindow() {
    a.setRowTextBudgeted(true);
    b.setRowTextBudgeted(true);
  }
  static std::vector<std::string> Rows(const ListBox& list) {
    std::vector<std::string> rows;
    for (int i = 0; i < list.listCount(); ++i) rows.push_back(list.list(i));
    return rows;
  }
};

// Beyond the limit the oldest rows go, oldest by filing order across the
// budgeted lists; the newest row of each list stays, and an unbudgeted list
// neither counts nor loses rows.
TEST(RowTextBudget, DropsTheOldestRowsOfAllBudgetedLists) {
  BudgetWindow w;
  EXPECT_EQ(w.budget.limit(), std::size_t{64} << 20);
  w.budget.setLimit(10);
  w.table.addItem("table row 0 is long");
  w.a.addItem("a1..");  // 4 bytes each
  w.b.addItem("b1..");
  w.a.addItem("a2..");  // 12 > 10: a1 goes (b1 is b's only row)
  EXPECT_EQ(BudgetWindow::Rows(w.a), (std::vector<std::string>{"a2.."}));
  EXPECT_EQ(w.a.removedFrontTotal(), 1u);
  w.b.addItem("b2");  // 10: nothing goes
  EXPECT_EQ(BudgetWindow::Rows(w.b), (std::vector<std::string>{"b1..", "b2"}));
  w.a.addItem("a3..");  // 14: b1 is older than a2
  EXPECT_EQ(BudgetWindow::Rows(w.a), (std::vector<std::string>{"a2..", "a3.."}));
  EXPECT_EQ(BudgetWindow::Rows(w.b), (std::vector<std::string>{"b2"}));
  EXPECT_EQ(w.budget.used(), 10u);
  EXPECT_EQ(w.table.listCount(), 1);

  // A limit of 0 keeps exactly the newest row of each list.
  w.budget.setLimit(0);
  EXPECT_EQ(BudgetWindow::Rows(w.a), (std::vector<std::string>{"a3.."}));
  w.a.addItemFrom("a4");
  w.b.addItemFrom("b3");
  EXPECT_EQ(BudgetWindow::Rows(w.a), (std::vector<std::string>{"a4"}));
  EXPECT_EQ(BudgetWindow::Rows(w.b), (std::vector<std::string>{"b3"}));
  EXPECT_EQ(w.budget.used(), 4u);

  // Rewritten and cleared rows are counted too.
  w.budget.setLimit(100);
  w.a.setRowText(0, "a4 longer");
  EXPECT_EQ(w.budget.used(), 11u);
  w.a.clear();
  EXPECT_EQ(w.budget.used(), 2u);
  EXPECT_EQ(w.a.textBytes(), 0u);
}

// A row the budget drops goes as the row cap's removeItem(0) takes it: the
// top row and the current row follow the rows they pointed at, a selected
// row's count goes with it, and the observer hears RowRemoved.
TEST(RowTextBudget, DropsRowsAsTheCapDoes) {
  BudgetWindow w;
  std::vector<Change> changes;
  w.a.setMultiSelect(true);
  for (int i = 0; i < 10; ++i) w.a.addItem("row " + std::to_string(i));  // 5 bytes each
  w.a.setSelected(0, true);
  w.a.setSelected(5, true);
  w.a.setListIndex(6);
  w.a.setTopIndex(4);
  w.a.observer = [&](Change c) { changes.push_back(c); };
  w.budget.setLimit(40);  // 50 bytes: two rows go
  EXPECT_EQ(w.a.listCount(), 8);
  EXPECT_EQ(w.a.list(0), "row 2");
  EXPECT_EQ(w.a.selCount(), 1);
  EXPECT_TRUE(w.a.selected(3));
  EXPECT_EQ(w.a.listIndex(), 4);
  EXPECT_EQ(w.a.topIndex(), 2);
  EXPECT_EQ(w.a.removedFrontTotal(), 2u);
  EXPECT_EQ(changes, (std::vector<Change>{Change::RowRemoved, Change::RowRemoved}));
}

// A list that keeps dropping rows appends into the buffer of a dropped row,
// unless that buffer is far larger than the new row (memory the budget would
// not count).
TEST(RowTextBudget, AppendReusesTheBufferOfADroppedRow) {
  BudgetWindow w;
  w.budget.setLimit(0);
  w.a.addItem(std::string(1000, 'x'));
  w.a.addItem("short");  // the long row goes
  w.a.addItemFrom(std::string(900, 'y'));
  EXPECT_EQ(w.a.list(0), std::string(900, 'y'));
  EXPECT_GE(w.a.list(0).capacity(), 1000u);

  w.b.addItem(std::string(1000, 'x'));
  w.b.addItem("short");
  w.b.addItemFrom("next");
  EXPECT_EQ(w.b.list(0), "next");
  EXPECT_LT(w.b.list(0).capacity(), 1000u);
}

}  // namespace
}  // namespace platform
