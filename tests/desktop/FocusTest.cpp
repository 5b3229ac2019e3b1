// SPDX-License-Identifier: GPL-3.0-or-later
// Tab walks only the controls the layout shows, and every control it stops
// on shows that it has the focus: lists full of rows scrolled to their ends,
// and the second button beside the default one.
#include <QCheckBox>
#include <QPushButton>

#include <string>
#include <vector>

#include "WindowFixture.h"

namespace desktoptest {
namespace {

class FocusTest : public WindowTest {
 protected:
  /// Fills the two main lists past their height and leaves them at their
  /// ends with no current row, as a scan does.
  void fillLists() {
    for (platform::ListBox* list : {&form.lsPrimes, &form.lsComp}) {
      for (int i = 0; i < 200; ++i) list->addItem(std::to_string(1000 + i) + " : 1;");
      list->setTopIndex(list->listCount() - 1);
    }
    settle();
  }

  /// The Tab chain from txStart round to it again.
  std::vector<QWidget*> tabChain() {
    std::vector<QWidget*> chain;
    QWidget* first = widget("txStart");
    first->setFocus(Qt::TabFocusReason);
    settle();
    for (int i = 0; i < 60; ++i) {
      chain.push_back(QApplication::focusWidget());
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      settle();
      if (QApplication::focusWidget() == first) break;
    }
    return chain;
  }

  /// Checks each stop of the chain: inside the window, and painted
  /// otherwise with the focus than without it.
  void checkChain(const std::vector<std::string>& expectedStops) {
    const std::vector<QWidget*> chain = tabChain();
    std::vector<std::string> names;
    for (QWidget* stop : chain) names.push_back(stop->objectName().toStdString());
    EXPECT_EQ(names, expectedStops);
    for (std::size_t i = 0; i < chain.size(); ++i) {
      QWidget* stop = chain[i];
      SCOPED_TRACE(names[i]);
      const QRect place(stop->mapTo(&window, QPoint(0, 0)), stop->size());
      EXPECT_TRUE(window.rect().contains(place)) << "outside the window";
      chain[(i + chain.size() - 1) % chain.size()]->setFocus(Qt::TabFocusReason);
      settle();
      const QImage unfocused = stop->grab().toImage();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      settle();
      ASSERT_EQ(QApplication::focusWidget(), stop);
      EXPECT_NE(stop->grab().toImage(), unfocused) << "the focus shows no pixel";
    }
  }
};

TEST_F(FocusTest, TabStopsOnlyOnShownControlsAndEachShowsItsFocus) {
  fillLists();
  widget<QCheckBox>("ckCertify")->click();  // enables the Ignored and Resistant lists
  ASSERT_TRUE(form.lsMissed.enabled());
  const std::vector<std::string> collapsed = {
      "txStart", "txEnd",  "lsPrimes", "lsComp", "ckBase6",  "ckFermat", "txBases", "cbCorvanic",
      "ckCertify", "ckLog", "txLogB", "txLogx", "ckCube", "lsPseudo", "txSelect", "txErr", "Command1", "ckMore"};
  {
    SCOPED_TRACE("collapsed");
    checkChain(collapsed);
  }
  widget<QCheckBox>("ckMore")->click();
  settle();
  std::vector<std::string> expanded = collapsed;
  expanded.pop_back();
  for (const char* name : {"Command2", "lsMissed", "lsResistant", "cbtimes", "ckMore"}) expanded.emplace_back(name);
  {
    SCOPED_TRACE("expanded");
    checkChain(expanded);
  }
  widget<QCheckBox>("ckMore")->click();
  settle();
  SCOPED_TRACE("collapsed again");
  EXPECT_EQ(tabChain().size(), collapsed.size());
}

// With the second button focused, Enter presses it: the default button then
// looks like any other button, and only the focused one is framed.
TEST_F(FocusTest, OnlyTheFocusedButtonIsFramed) {
  widget<QCheckBox>("ckMore")->click();
  settle();
  auto* test = widget<QPushButton>("Command1");
  auto* second = widget<QPushButton>("Command2");
  ASSERT_TRUE(test->isDefault());
  widget("txErr")->setFocus(Qt::TabFocusReason);
  settle();
  const QImage defaultLook = test->grab().toImage();
  const QImage secondUnfocused = second->grab().toImage();
  QTest::keyClick(widget("txErr"), Qt::Key_Tab);
  QTest::keyClick(test, Qt::Key_Tab);
  settle();
  ASSERT_EQ(QApplication::focusWidget(), second);
  const QImage testBesideFocus = test->grab().toImage();
  EXPECT_NE(second->grab().toImage(), secondUnfocused);
  EXPECT_NE(testBesideFocus, defaultLook);

  // Test as a plain button, with the focus elsewhere.
  widget("txErr")->setFocus(Qt::TabFocusReason);
  test->setDefault(false);
  settle();
  EXPECT_EQ(testBesideFocus, test->grab().toImage());
  test->setDefault(true);
  settle();
  EXPECT_EQ(test->grab().toImage(), defaultLook) << "the outline comes back when the focus leaves";
}

}  // namespace
}  // namespace desktoptest
