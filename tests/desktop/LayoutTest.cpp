// SPDX-License-Identifier: GPL-3.0-or-later
// The window's layout at 96 DPI: every control in its container, at its
// place and size, and the two widths of the window.
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "WindowFixture.h"
#include "desktop/ListView.h"

namespace desktoptest {
namespace {

struct Placed {
  const char* name;
  const char* container;
  int left, top, width, height;  // twips
};

// Positions as laid out, before any layout switch or list refit.
constexpr Placed kLayout[] = {
    {"Frame4", "Form1", 120, 0, 4335, 795},
    {"lbPrimeCnt", "Frame4", 0, 100, 1600, 275},
    {"txStart", "Frame4", 1800, 120, 1200, 375},
    {"txEnd", "Frame4", 3045, 120, 1200, 375},
    {"Label1", "Frame4", 20, 570, 1455, 275},
    {"Label2", "Frame4", 2180, 570, 1215, 275},
    {"lsPrimes", "Form1", 120, 840, 2100, 2400},
    {"lsComp", "Form1", 2280, 840, 2100, 2400},
    {"Frame3", "Form1", 120, 3360, 4215, 2115},
    {"ckBase6", "Frame3", 260, 0, 1455, 255},
    {"ckFermat", "Frame3", 1720, 0, 1215, 255},
    {"ckCertify", "Frame3", 3240, 0, 975, 255},
    {"lbBases", "Frame3", 900, 335, 855, 255},
    {"txBases", "Frame3", 1720, 280, 390, 315},
    {"cbCorvanic", "Frame3", 2160, 280, 750, 315},
    {"ckWitness", "Frame3", 3240, 360, 975, 255},
    {"lbPseudo", "Frame3", 0, 1920, 1335, 255},
    {"lbPseudos", "Frame3", 2200, 1920, 800, 300},
    {"ckMore", "Frame3", 3240, 1860, 900, 255},
    {"frModTest", "Form1", 120, 4040, 4230, 1140},
    {"ckLog", "frModTest", 360, 360, 735, 255},
    {"txLogB", "frModTest", 1125, 345, 300, 285},
    {"txLogx", "frModTest", 2040, 345, 375, 285},
    {"lbLogR", "frModTest", 2800, 360, 1200, 275},
    {"Frame6", "frModTest", 120, 650, 3975, 40},
    {"ckCube", "frModTest", 360, 720, 735, 255},
    {"txExp", "frModTest", 1125, 720, 300, 285},
    {"txCubeRoot", "frModTest", 1680, 720, 735, 285},
    {"lbCubeRoot", "frModTest", 2800, 760, 1200, 270},
    {"lsPseudo", "Form1", 120, 5550, 4215, 1420},
    {"txSelect", "Form1", 120, 7080, 4215, 400},
    {"txErr", "Form1", 120, 7600, 2895, 615},
    {"Command1", "Form1", 3120, 7660, 1200, 495},
    {"frStatus", "Form1", -40, 8300, 7095, 45},
    {"Frame7", "Form1", 0, 8400, 7095, 375},
    {"stTime", "Frame7", 100, 0, 2700, 275},
    {"lbTimer", "Frame7", 2900, 0, 1435, 275},
    {"stMissed", "Frame7", 100, 0, 1300, 275},
    {"stResistant", "Frame7", 1500, 0, 1300, 275},
    {"Frame1", "Form1", 4560, 60, 2400, 375},
    {"lbMissed", "Frame1", 0, 100, 1335, 375},
    {"lbMissedCnt", "Frame1", 1560, 100, 795, 300},
    {"lsMissed", "Form1", 4560, 480, 2400, 1035},
    {"Frame2", "Form1", 4560, 1500, 2400, 495},
    {"lbResistant", "Frame2", 0, 200, 1335, 375},
    {"lbResistCnt", "Frame2", 1560, 200, 795, 300},
    {"lsResistant", "Form1", 4560, 2025, 2400, 1035},
    {"Frame5", "Form1", 4560, 3135, 2400, 375},
    {"Label3", "Frame5", 0, 120, 1635, 315},
    {"cbtimes", "Form1", 4560, 3570, 2415, 1620},
    {"Command2", "Form1", 4550, 7660, 1150, 495},
};

TEST_F(WindowTest, EveryControlAtItsPlaceInItsContainer) {
  EXPECT_EQ(std::size(kLayout), form.controls().size() - 1);  // all but Timer1
  for (const Placed& placed : kLayout) {
    SCOPED_TRACE(placed.name);
    QWidget* control = widget(placed.name);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->parentWidget()->objectName(), placed.container);
    const QRect rect = control->geometry();
    EXPECT_EQ(rect.x(), Px(placed.left));
    EXPECT_EQ(rect.y(), Px(placed.top));
    EXPECT_EQ(rect.width(), Px(placed.width));
    auto* list = qobject_cast<desktop::ListView*>(control);
    if (list != nullptr && list->list().integralHeight()) {
      // Whole rows: shrunk to a whole number of rows, by less than one row.
      const int rows = rect.height() - 2 * list->frameWidth();
      EXPECT_EQ(rows % list->rowHeight(), 0);
      EXPECT_LE(rect.height(), Px(placed.height));
      EXPECT_GT(rect.height(), Px(placed.height) - list->rowHeight());
    } else {
      EXPECT_EQ(rect.height(), Px(placed.height));
    }
  }
}

TEST_F(WindowTest, FixedWindowWithTitleIconAndStyles) {
  EXPECT_EQ(window.windowTitle(), "CorvanicTest");
  EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(window.minimumSize(), window.maximumSize());
  EXPECT_EQ(window.windowIcon().pixmap(16, 16).toImage().pixelColor(2, 3), QColor(Qt::black));
  EXPECT_EQ(window.windowIcon().pixmap(16, 16).toImage().pixelColor(2, 5), QColor(Qt::white));

  EXPECT_EQ(widget<QGroupBox>("frModTest")->title(), "Detect Pseudoprimes");
  EXPECT_TRUE(widget<QLabel>("Label1")->font().bold());
  EXPECT_TRUE(widget<QPushButton>("Command1")->font().bold());
  EXPECT_FALSE(widget<QLabel>("lbBases")->font().bold());
  EXPECT_TRUE(widget<QLabel>("lbTimer")->alignment() & Qt::AlignRight);
  EXPECT_EQ(widget<QLabel>("lbBases")->buddy(), widget("txBases"));
  EXPECT_FALSE(widget("txExp")->isEnabled());
  EXPECT_FALSE(widget("lsMissed")->isEnabled());
  EXPECT_FALSE(widget("Command2")->isVisibleTo(&window));
  // The tooltip that looks like markup is shown as written.
  EXPECT_TRUE(widget("cbtimes")->toolTip().contains("&lt;n&gt;"));

  // Stacking: the group above the option frame; the status text above the
  // two counts it covers.
  const QObjectList& strip = widget("Frame7")->children();
  EXPECT_GT(strip.indexOf(widget("stTime")), strip.indexOf(widget("stMissed")));
  EXPECT_GT(strip.indexOf(widget("stTime")), strip.indexOf(widget("stResistant")));
  const QObjectList& top = window.children();
  EXPECT_GT(top.indexOf(widget("frModTest")), top.indexOf(widget("Frame3")));
}

TEST_F(WindowTest, MoreSwitchesBetweenCollapsedAndExpandedWidths) {
  // Client width = outer width - 90 twips; the height never changes.
  EXPECT_EQ(window.width(), Px(4550 - 90));
  EXPECT_EQ(window.height(), Px(8700));
  auto* more = widget<QCheckBox>("ckMore");
  QTest::mouseClick(more, Qt::LeftButton, {}, QPoint(5, more->height() / 2));
  EXPECT_TRUE(form.ckMore.checked());
  EXPECT_EQ(window.width(), Px(7200 - 90));
  EXPECT_TRUE(widget("Command2")->isVisible());
  EXPECT_EQ(widget("Command1")->x(), Px(5800));
  EXPECT_EQ(widget("lsPseudo")->width(), Px(6900));
  QTest::mouseClick(more, Qt::LeftButton, {}, QPoint(5, more->height() / 2));
  EXPECT_EQ(window.width(), Px(4530 - 90));
  EXPECT_FALSE(widget("Command2")->isVisible());
  EXPECT_EQ(window.height(), Px(8700));
}

TEST_F(WindowTest, RangeFieldShowsTwelveDigitsWithoutScrolling) {
  // A text wider than the field is scrolled to show the caret at its end,
  // which moves its first digit left: the digit's leftmost dark pixel
  // then differs from that of a one-digit text.
  auto* end = widget<QLineEdit>("txEnd");
  const auto firstInk = [this, end](const std::string& text) {
    form.txEnd.setText(text);
    const QImage image = end->grab().toImage();
    for (int x = 0; x < image.width(); ++x) {
      for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y) {
        if (image.pixelColor(x, y).lightness() < 128) return x;
      }
    }
    return -1;
  };
  const int single = firstInk("1");
  ASSERT_GE(single, 0);
  EXPECT_EQ(firstInk("100000000000"), single);
}

TEST_F(WindowTest, TabVisitsTheControlsInTheFormsOrder) {
  // Tab skips what is disabled, hidden or outside the window: in the
  // collapsed layout at load, txExp, txCubeRoot, Command2, lsMissed,
  // lsResistant, cbtimes and ckWitness.
  const std::vector<std::string> expected = {
      "txStart", "txEnd",   "lsPrimes", "lsComp", "ckBase6", "ckFermat", "txBases",
      "cbCorvanic", "ckCertify", "ckLog", "txLogB", "txLogx", "ckCube", "lsPseudo",
      "txSelect", "txErr", "Command1", "ckMore", "txStart"};
  widget("txStart")->setFocus(Qt::TabFocusReason);
  std::vector<std::string> visited = {QApplication::focusWidget()->objectName().toStdString()};
  for (std::size_t i = 1; i < expected.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited.push_back(QApplication::focusWidget()->objectName().toStdString());
  }
  EXPECT_EQ(visited, expected);
}

}  // namespace
}  // namespace desktoptest
