// SPDX-License-Identifier: GPL-3.0-or-later
// The list widget over its ListBox: selection by mouse and keyboard, Ctrl+A
// and the row box, the drag and clipboard data, the top row followed both
// ways, the repaints of a scan and the widths of rows.
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QFontMetrics>

#include <iterator>
#include <random>
#include <string>

#include "WindowFixture.h"
#include "desktop/ListView.h"

namespace desktoptest {
namespace {

class ListTest : public WindowTest {
 protected:
  desktop::ListView* view(const char* name) { return widget<desktop::ListView>(name); }
  /// Clicks the middle of a visible row.
  static void clickRow(desktop::ListView* list, int row, Qt::KeyboardModifiers modifiers = {}) {
    const int y = (row - list->verticalScrollBar()->value()) * list->rowHeight() +
                  list->rowHeight() / 2;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, QPoint(20, y));
  }
  static std::vector<int> selectedRows(const platform::ListBox& list) {
    std::vector<int> rows;
    for (int row = 0; row < list.listCount(); ++row) {
      if (list.selected(row)) rows.push_back(row);
    }
    return rows;
  }
};

TEST_F(ListTest, ExtendedSelectionWithMouseAndKeyboard) {
  for (const char* row : {"2", "3", "5", "7", "11"}) form.lsPrimes.addItem(row);
  settle();
  desktop::ListView* primes = view("lsPrimes");
  clickRow(primes, 1);
  EXPECT_EQ(selectedRows(form.lsPrimes), (std::vector<int>{1}));
  EXPECT_EQ(form.lsPrimes.listIndex(), 1);
  clickRow(primes, 3, Qt::ShiftModifier);
  EXPECT_EQ(selectedRows(form.lsPrimes), (std::vector<int>{1, 2, 3}));
  clickRow(primes, 2, Qt::ControlModifier);
  EXPECT_EQ(selectedRows(form.lsPrimes), (std::vector<int>{1, 3}));
  QTest::keyClick(primes, Qt::Key_Down, Qt::ShiftModifier);  // from the Ctrl anchor, row 2
  EXPECT_EQ(selectedRows(form.lsPrimes), (std::vector<int>{2, 3}));
  QTest::keyClick(primes, Qt::Key_Home);
  EXPECT_EQ(selectedRows(form.lsPrimes), (std::vector<int>{0}));
  EXPECT_EQ(form.lsPrimes.listIndex(), 0);
}

// The row cap drops the oldest rows while the user selects: the Shift anchor
// stays on its row, which has moved up by the rows dropped.
TEST_F(ListTest, ShiftAnchorFollowsItsRowWhenTheCapDropsRows) {
  for (int row = 0; row < 10; ++row) form.lsPrimes.addItem(std::to_string(row));
  settle();
  desktop::ListView* primes = view("lsPrimes");
  clickRow(primes, 5);  // the anchor: row "5"
  for (int dropped = 0; dropped < 3; ++dropped) {
    form.lsPrimes.addItem(std::to_string(10 + dropped));
    form.lsPrimes.removeItem(0);
  }
  settle();
  ASSERT_EQ(form.lsPrimes.list(2), "5");
  clickRow(primes, 4, Qt::ShiftModifier);
  EXPECT_EQ(selectedRows(form.lsPrimes), (std::vector<int>{2, 3, 4}));
  QTest::keyClick(primes, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(selectedRows(form.lsPrimes), (std::vector<int>{2, 3, 4, 5}));
}

// The scan asks for a repaint in the middle of its work, with no pass of the
// event loop: what changed since (a list's new row, a caption) is painted
// then and there.
TEST_F(ListTest, RepaintNowPaintsChangesWithoutTheEventLoop) {
  settle();
  desktop::ListView* primes = view("lsPrimes");
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  primes->viewport()->installEventFilter(&counter);
  form.lsPrimes.addItem("2");
  form.lbPrimeCnt.setCaption("1 Primes");
  auto* count = widget<QLabel>("lbPrimeCnt");
  // Repaints are coalesced to the screen's refresh: keep asking for 100 ms.
  QElapsedTimer asking;
  asking.start();
  while (counter.paints == 0 && asking.elapsed() < 100) platform.repaintNow();
  EXPECT_GT(counter.paints, 0);
  EXPECT_EQ(count->text(), "1 Primes");
  EXPECT_EQ(primes->verticalScrollBar()->maximum(), 0);
}

// The horizontal scroll bar comes with a wide row and takes a row's room:
// a list that showed its last row still shows it whole.
TEST_F(ListTest, ListAtItsEndStaysThereWhenAScrollBarTakesRoom) {
  for (int row = 0; row < 40; ++row) form.lsPrimes.addItem(std::to_string(row));
  form.lsPrimes.setTopIndex(39);
  settle();
  desktop::ListView* primes = view("lsPrimes");
  ASSERT_FALSE(primes->horizontalScrollBar()->isVisible());
  form.lsPrimes.setHorizontalExtent(primes->viewport()->width() * 3);
  for (int pass = 0; pass < 3; ++pass) settle();
  ASSERT_TRUE(primes->horizontalScrollBar()->isVisible());
  const QScrollBar* vertical = primes->verticalScrollBar();
  EXPECT_EQ(vertical->value(), vertical->maximum());
  EXPECT_EQ(vertical->maximum(), 40 - primes->visibleRows());
  EXPECT_EQ(form.lsPrimes.topIndex(), vertical->value());
}

TEST_F(ListTest, CtrlASelectsEveryRowAndShowsTheCurrentRow) {
  for (const char* row : {"2 : 1;", "3 : 2;", "5 : 5;"}) form.lsPrimes.addItem(row);
  settle();
  desktop::ListView* primes = view("lsPrimes");
  clickRow(primes, 1);
  QTest::keyClick(primes, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(selectedRows(form.lsPrimes), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(form.txSelect.text(), "3 : 2;");
  EXPECT_EQ(widget<QPlainTextEdit>("txSelect")->toPlainText(), "3 : 2;");
}

TEST_F(ListTest, MovingTheCurrentRowOfThePseudoprimesShowsItWhole) {
  form.lsPseudo.addItem("561 = 3 * 11 * 17");
  form.lsPseudo.addItem("1105 = 5 * 13 * 17");
  settle();
  desktop::ListView* pseudo = view("lsPseudo");
  clickRow(pseudo, 0);
  EXPECT_EQ(form.txSelect.text(), "561 = 3 * 11 * 17");
  QTest::keyClick(pseudo, Qt::Key_Down);
  EXPECT_EQ(form.txSelect.text(), "1105 = 5 * 13 * 17");
}

// A long factor report opens in the row box at its first line, with the
// number in view, and so does any text the program sets: a line field shows
// its first character.
TEST_F(ListTest, ProgramSetTextsOpenAtTheirStart) {
  std::string report = "999999999999999999999999999: B6=1; Prime Factors: ";
  for (int i = 0; i < 200; ++i) report += std::to_string(1000003 + i) + " * ";
  report += "Percentile=25.00";
  form.lsPseudo.addItem(report);
  settle();
  clickRow(view("lsPseudo"), 0);
  settle();
  auto* box = widget<QPlainTextEdit>("txSelect");
  ASSERT_EQ(form.txSelect.text(), report);
  EXPECT_EQ(form.txSelect.selStart(), 0);
  EXPECT_EQ(box->textCursor().position(), 0);
  EXPECT_GT(box->verticalScrollBar()->maximum(), 0) << "the report wraps past the box";
  EXPECT_EQ(box->verticalScrollBar()->value(), 0);

  auto* start = widget<QLineEdit>("txStart");
  form.txStart.setText("123456789012345678901234567");
  EXPECT_EQ(start->cursorPosition(), 0);
}

TEST_F(ListTest, SelectedRowsDragAndCopyAsTextOneRowPerLine) {
  for (const char* row : {"4", "6", "8", "9"}) form.lsComp.addItem(row);
  form.lsComp.setSelected(1, true);
  form.lsComp.setSelected(3, true);
  desktop::ListView* comp = view("lsComp");
  const auto data = comp->selectedRowsMime();
  EXPECT_TRUE(data->hasFormat("text/plain"));
  EXPECT_EQ(data->text(), "6\n9");

  QApplication::clipboard()->clear();
  comp->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(comp, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "6\n9");
  EXPECT_EQ(selectedRows(form.lsComp), (std::vector<int>{1, 3}));  // copying keeps the selection
}

TEST_F(ListTest, TopRowFollowedBothWays) {
  for (int row = 0; row < 200; ++row) form.lsComp.addItem(std::to_string(row));
  desktop::ListView* comp = view("lsComp");
  form.lsComp.setTopIndex(50);
  settle();
  EXPECT_EQ(comp->verticalScrollBar()->value(), 50);
  comp->verticalScrollBar()->setValue(120);
  EXPECT_EQ(form.lsComp.topIndex(), 120);
  // The last row as top row: the view keeps its last page full and the
  // control learns where the view stands.
  form.lsComp.setTopIndex(199);
  settle();
  EXPECT_EQ(comp->verticalScrollBar()->value(), 200 - comp->visibleRows());
  EXPECT_EQ(form.lsComp.topIndex(), 200 - comp->visibleRows());
  // The horizontal range follows the extent beyond the visible width.
  form.lsComp.setHorizontalExtent(comp->viewport()->width() + 40);
  settle();
  EXPECT_EQ(comp->horizontalScrollBar()->maximum(), 40);
}

// Widths are the font's own measure of the whole line, kerning included
// (summed advances of "AVAVAVAVATo To To Ty Ty" come to about 129 px against
// 114 px shaped), the widest line of a multi-line text; a line met again
// comes from the cache, and so does a line that differs only in its digits.
TEST(QtPlatformTextWidth, WidestLineAsTheFontMeasuresIt) {
  desktoptest::RecordingPlatform platform;
  QWidget window;
  window.setFont(desktop::MainWindow::RegularFont());
  platform.attach(&window);
  const QFontMetrics metrics(window.font());
  const auto shaped = [&](const char* utf8) { return metrics.horizontalAdvance(QString::fromUtf8(utf8)); };
  struct Case {
    const char* text;
    const char* widestLine;
  };
  const Case cases[] = {
      {"", ""},
      {"100000000000", "100000000000"},
      {"AVAVAVAVATo To To Ty Ty", "AVAVAVAVATo To To Ty Ty"},
      {"11\r\n100000\r\n", "100000"},
      {"Wo\nTo\rAVAVAV", "AVAVAV"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"100003   :   2, 3, 4;", "100003   :   2, 3, 4;"},
      {"999991   :   7, 8, 9;", "999991   :   7, 8, 9;"},
      {"999991   :   7, 8, 9;", "999991   :   7, 8, 9;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(platform.textWidth(c.text), shaped(c.widestLine));
  }
  // Long rows: a prime's row near 10^26 with its hundreds of residues, runs
  // of digits on both sides of the longest that is counted rather than
  // shaped, and lines that end exactly at an eight-byte step.
  std::string primeRow = "100000000000000000000000067   :   5;";
  for (int base = 2; base < 600; ++base) primeRow += "   " + std::to_string(base * 7919 % (2 * base));
  const std::string longRows[] = {primeRow,
                                  std::string(126, '7'),
                                  std::string(127, '7'),
                                  "1 " + std::string(200, '3') + " 1;",
                                  "12345678",
                                  " 999983   :   5;   2   3   5;",
                                  "AV 1234567890123456 To;"};
  for (const std::string& row : longRows) {
    EXPECT_EQ(platform.textWidth(row), shaped(row.c_str())) << row.substr(0, 40);
  }
  // Rows as the scan writes them, and any printable text, against the
  // font's measure of the whole line.
  std::mt19937 random(::testing::UnitTest::GetInstance()->random_seed());
  const std::string pieces[] = {"0", "7", "19", "123456", "   :   ", ";", ", ", "  ", " ",
                                "Prime Factors: ", " * ", "^2=", "(+15)", "AV", "To", "Ty", "f",
                                "\xC3\xA9", "\t", "\r\n", "\n"};
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 60);
    for (int i = 0; i < length; ++i) {
      if (round % 3 == 0) text += static_cast<char>(32 + random() % 95);
      else text += pieces[random() % std::size(pieces)];
    }
    int widest = 0;
    for (const QString& line : QString::fromStdString(text).split(QRegularExpression("\r\n|\r|\n"))) {
      widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    ASSERT_EQ(platform.textWidth(text), widest) << '"' << text << '"';
  }
  double summed = 0;
  for (const QChar ch : QStringLiteral("AVAVAVAVATo To To Ty Ty")) summed += QFontMetricsF(window.font()).horizontalAdvance(ch);
  EXPECT_LT(platform.textWidth("AVAVAVAVATo To To Ty Ty"), summed - 5) << "kerning counts";
}

}  // namespace
}  // namespace desktoptest
