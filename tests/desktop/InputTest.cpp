// SPDX-License-Identifier: GPL-3.0-or-later
// The user's keys, clicks and edits reach the control objects, and the
// program's changes reach the widgets.
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWheelEvent>

#include "WindowFixture.h"

namespace desktoptest {
namespace {

TEST_F(WindowTest, WindowSeesEveryKeyFirstAndEnterPressesTest) {
  std::vector<int> keys;
  int tests = 0;
  form.onKeyDown = [&keys](int& keyCode) { keys.push_back(keyCode); };
  form.Command1.onClick = [&tests] { ++tests; };
  const std::string selectText = form.txSelect.text();
  for (const char* name : {"txStart", "lsPrimes", "cbCorvanic", "ckFermat", "txSelect"}) {
    SCOPED_TRACE(name);
    keys.clear();
    tests = 0;
    QWidget* target = widget(name);
    target->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(target, Qt::Key_Escape);
    QTest::keyClick(target, Qt::Key_Return);
    EXPECT_EQ(keys, (std::vector<int>{27, 13}));  // seen once each
    EXPECT_EQ(tests, 1);
  }
  // Enter pressed the button instead of breaking the line.
  EXPECT_EQ(form.txSelect.text(), selectText);
}

TEST_F(WindowTest, KeySwallowedByTheFormDoesNotReachTheControl) {
  form.onKeyDown = [](int& keyCode) {
    if (keyCode == 'X') keyCode = 0;
  };
  widget("txStart")->setFocus(Qt::OtherFocusReason);
  form.txStart.setText("");
  QTest::keyClicks(widget("txStart"), "x7x");
  EXPECT_EQ(form.txStart.text(), "7");
}

TEST_F(WindowTest, AccessKeysToggleCheckBoxesAndFocusTheLabelsBuddy) {
  widget("txStart")->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(&window, Qt::Key_F, Qt::AltModifier);
  QTRY_VERIFY(!form.ckFermat.checked());
  EXPECT_FALSE(widget<QCheckBox>("ckFermat")->isChecked());
  EXPECT_FALSE(widget("cbCorvanic")->isEnabled());  // the option's own handling ran
  QTest::keyClick(&window, Qt::Key_F, Qt::AltModifier);
  QTRY_VERIFY(form.ckFermat.checked());

  QTest::keyClick(&window, Qt::Key_B, Qt::AltModifier);
  QTRY_COMPARE(QApplication::focusWidget(), widget("txBases"));
  EXPECT_TRUE(form.txBases.hasFocus());
}

TEST_F(WindowTest, TypedTextReachesTheControlAndTheProgramsTextTheField) {
  auto* end = widget<QLineEdit>("txEnd");
  end->setFocus(Qt::OtherFocusReason);
  end->selectAll();
  QTest::keyClicks(end, " 42");
  // The control trims its text, and the field shows the trimmed text.
  EXPECT_EQ(form.txEnd.text(), "42");
  EXPECT_EQ(end->text(), "42");

  form.txErr.setText("Error:\r\nSomething");
  EXPECT_EQ(widget<QPlainTextEdit>("txErr")->toPlainText(), "Error:\nSomething");
  form.txStart.setText("123");
  form.txStart.setSelection(1, 2);
  EXPECT_EQ(widget<QLineEdit>("txStart")->selectedText(), "23");
}

// Reached by Tab, a control shows that it has the focus: the Test button,
// the default button, whose look the style shares with a focused button,
// and a list without a current row, empty or not.
TEST_F(WindowTest, TabShowsTheFocusOnTheDefaultButtonAndOnAListWithoutCurrentRow) {
  form.lsPrimes.addItem("2");
  struct Case {
    const char* before;  ///< the control before it in the tab order
    const char* name;
  };
  for (const Case& c : {Case{"txErr", "Command1"}, Case{"txEnd", "lsPrimes"}, Case{"lsPrimes", "lsComp"}}) {
    SCOPED_TRACE(c.name);
    QWidget* target = widget(c.name);
    widget(c.before)->setFocus(Qt::TabFocusReason);
    settle();
    const QImage unfocused = target->grab().toImage();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), target);
    settle();
    EXPECT_NE(target->grab().toImage(), unfocused);
  }
}

// A paste into the row box replaces its selection and leaves the caret
// after the pasted text; a paste that would leave more than any row holds
// is cut to fit, so that it cannot freeze the window in text layout.
TEST_F(WindowTest, PasteIntoTheRowBoxReplacesTheSelectionAndIsCutToFit) {
  auto* box = widget<QPlainTextEdit>("txSelect");
  form.txSelect.setText("12345");
  box->setFocus(Qt::OtherFocusReason);
  form.txSelect.setSelection(1, 3);
  QApplication::clipboard()->setText(QStringLiteral("ab"));
  box->paste();
  EXPECT_EQ(form.txSelect.text(), "1ab5");
  EXPECT_EQ(form.txSelect.selStart(), 3);
  EXPECT_EQ(form.txSelect.selLength(), 0);

  QApplication::clipboard()->setText(QString(1'000'000, QChar('7')));
  box->paste();
  const std::string& held = form.txSelect.text();
  EXPECT_LT(held.size(), 1'000'000u);
  EXPECT_GT(held.size(), 100'000u) << "room for the longest row";
  EXPECT_EQ(held.substr(0, 4), "1ab7");
  EXPECT_EQ(held.back(), '5');
  QApplication::clipboard()->setText(QStringLiteral("more"));
  box->paste();
  EXPECT_EQ(form.txSelect.text(), held) << "a full box takes no more";
}

TEST_F(WindowTest, ClickIntoAFieldSelectsItsTextOnceThenPlacesTheCaret) {
  auto* end = widget<QLineEdit>("txEnd");
  const QPoint middle = end->rect().center();
  QTest::mouseClick(end, Qt::LeftButton, {}, middle);
  EXPECT_EQ(end->selectedText(), "100000000000");
  EXPECT_EQ(form.txEnd.selLength(), 12);
  QTest::mouseClick(end, Qt::LeftButton, {}, middle);
  EXPECT_FALSE(end->hasSelectedText());
  EXPECT_EQ(form.txEnd.selLength(), 0);
  EXPECT_EQ(form.txEnd.selStart(), end->cursorPosition());
}

TEST_F(WindowTest, RootRangeWithoutHyphenComplainsInAMessageBox) {
  auto* root = widget<QCheckBox>("ckCube");
  QTest::mouseClick(root, Qt::LeftButton, {}, QPoint(5, root->height() / 2));
  auto* range = widget<QLineEdit>("txCubeRoot");
  ASSERT_TRUE(range->isEnabled());
  range->setFocus(Qt::OtherFocusReason);
  range->selectAll();

  QString caption;
  QString text;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, &closer, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      caption = box->windowTitle();
      text = box->text();
      box->accept();
    }
  });
  closer.start(20);
  QTest::keyClicks(range, "5");
  closer.stop();
  EXPECT_EQ(caption, "CorvanicTest");
  EXPECT_EQ(text, "Use a range: 2 values separated with a hyphen.");
  EXPECT_EQ(form.txCubeRoot.text(), "5");
  EXPECT_EQ(range->selectedText(), "5");  // the handling selected the digit
}

TEST_F(WindowTest, ModeListReportsItsOpeningAndTheChosenItem) {
  int openings = 0;
  std::vector<int> chosen;
  form.cbCorvanic.onDropDown = [&openings] { ++openings; };
  form.cbCorvanic.onClick = [&] { chosen.push_back(form.cbCorvanic.listIndex()); };
  auto* modes = widget<QComboBox>("cbCorvanic");
  modes->showPopup();
  modes->hidePopup();
  EXPECT_EQ(openings, 1);
  // The wheel over the list chooses nothing while another control has the
  // focus (it would resume a paused run).
  widget("txStart")->setFocus(Qt::OtherFocusReason);
  const QPointF centre(modes->width() / 2.0, modes->height() / 2.0);
  QWheelEvent wheel(centre, modes->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(modes, &wheel);
  EXPECT_TRUE(chosen.empty());
  EXPECT_EQ(modes->currentIndex(), 0);
  modes->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(modes, Qt::Key_Down);
  EXPECT_EQ(chosen, std::vector<int>{1});
  form.cbCorvanic.setListIndex(2);
  EXPECT_EQ(modes->currentIndex(), 2);
}

TEST_F(WindowTest, ClosingTheWindowEndsTheProgram) {
  window.close();
  EXPECT_EQ(platform.endRequests, 1);
}

}  // namespace
}  // namespace desktoptest
