// SPDX-License-Identifier: GPL-3.0-or-later
// The window opens centred on its screen with its whole frame on the
// screen's available area; a window taller or wider than that area keeps
// its title bar on it. (Also run on screens at 150% and 200%.)
#include <QScreen>

#include "WindowFixture.h"

namespace desktoptest {
namespace {

TEST(FramePlace, CentresTheFrameAndKeepsItOnTheAvailableArea) {
  const struct {
    const char* what;
    QSize frame;
    QRect available;
    QPoint place;
  } cases[] = {
      {"fits", {300, 600}, {0, 0, 1920, 1040}, {810, 220}},
      {"beside a panel, on a second screen", {300, 600}, {1920, 27, 1280, 997}, {2410, 225}},
      {"exactly as large", {960, 540}, {0, 0, 960, 540}, {0, 0}},
      {"taller: 200% on 1080 lines", {299, 591}, {0, 0, 960, 540}, {330, 0}},
      {"taller and wider, below a top panel", {1000, 600}, {0, 30, 800, 500}, {0, 30}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(desktop::MainWindow::FramePlace(c.frame, c.available), c.place);
  }
}

TEST_F(WindowTest, ShowCentredPutsTheFrameOnTheAvailableArea) {
  window.hide();
  window.showCentred();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  settle();
  const QRect available = window.screen()->availableGeometry();
  const QRect frame = window.frameGeometry();
  EXPECT_EQ(frame.topLeft(), desktop::MainWindow::FramePlace(frame.size(), available));
  EXPECT_GE(frame.top(), available.top());
  EXPECT_GE(frame.left(), available.left());
}

}  // namespace
}  // namespace desktoptest
