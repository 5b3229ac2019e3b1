// SPDX-License-Identifier: GPL-3.0-or-later
// A real scan in the window: typed range, Enter, Esc in the middle from a
// timer, and Enter again to resume where the run stopped.
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "WindowFixture.h"

namespace desktoptest {
namespace {

void TypeInto(QLineEdit* field, const char* text) {
  field->setFocus(Qt::OtherFocusReason);
  field->selectAll();
  QTest::keyClicks(field, text);
}

TEST_F(WindowTest, ScanPausedWithEscResumesAtTheNextNumber) {
  TypeInto(widget<QLineEdit>("txStart"), "1");
  TypeInto(widget<QLineEdit>("txEnd"), "300000");
  ASSERT_EQ(form.txEnd.text(), "300000");

  bool escSent = false;
  QTimer::singleShot(30, &window, [&escSent] {
    escSent = true;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  });
  QTest::keyClick(widget("txEnd"), Qt::Key_Return);  // runs the scan until it stops
  ASSERT_TRUE(escSent) << "the run ended before the pause";
  EXPECT_FALSE(form.state.isRunning);
  const platform::Number resume = form.state.resumeN;
  EXPECT_GT(resume, platform::Number(1));
  EXPECT_LT(resume, platform::Number(300001));
  EXPECT_EQ(form.state.curN + platform::Number(1), resume);
  EXPECT_EQ(form.Command2.caption(), "&Clear");

  QTest::keyClick(widget("txEnd"), Qt::Key_Return);
  EXPECT_FALSE(form.state.isRunning);
  // Every prime up to 300000 was filed once, across both parts of the run:
  // there are 25997 of them and the largest is 299993.
  EXPECT_EQ(form.lsPrimes.listCount(), 25997);
  EXPECT_EQ(form.lsPrimes.list(form.lsPrimes.listCount() - 1).rfind("299993", 0), 0u);
  EXPECT_EQ(form.lsPrimes.list(0).rfind("2", 0), 0u);
}

}  // namespace
}  // namespace desktoptest
