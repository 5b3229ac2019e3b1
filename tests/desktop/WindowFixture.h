// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fresh window per test over a Qt platform that records the end of the
// program instead of ending the test run.

#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "desktop/MainWindow.h"
#include "desktop/QtPlatform.h"
#include "ui/Form1.h"
#include "window/Behaviour.h"

namespace desktoptest {

class RecordingPlatform : public desktop::QtPlatform {
 public:
  void endProgram() override { ++endRequests; }
  int endRequests = 0;
};

class WindowTest : public ::testing::Test {
 protected:
  static constexpr double kDpi = 96;

  WindowTest() {
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  /// The widget named after a control, as the window names them.
  template <class Widget = QWidget>
  Widget* widget(const char* name) {
    auto* found = window.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  /// Lets posted events (repaints, scroll ranges) run.
  static void settle() { QCoreApplication::processEvents(); }

  RecordingPlatform platform;
  ui::Form1 form{platform};
  desktop::MainWindow window{form, platform, kDpi};
  window::Behaviour behaviour{form};
};

/// Twips to pixels at 96 DPI: 15 twips per pixel, rounded.
inline int Px(int twips) { return static_cast<int>(std::lround(twips / 15.0)); }

}  // namespace desktoptest
