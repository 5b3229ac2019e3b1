// SPDX-License-Identifier: GPL-3.0-or-later
// The window answers while a number takes long: a Root stage of a 27-digit
// number yields only once in tens of thousands of divisors, after a LogB
// loop that yields after every residue, and Qt's events must still pass
// every few milliseconds of its time.
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

#include "WindowFixture.h"
#include "desktop/SliceTimer.h"

#include <chrono>
#include <thread>

namespace desktoptest {
namespace {

TEST_F(WindowTest, ALongRootStagePassesEventsWithinABoundOfTime) {
  widget<QCheckBox>("ckCube")->click();
  ASSERT_TRUE(form.ckCube.checked());
  form.txStart.setText("100000000000000000000000000");
  form.txEnd.setText("100000000000000000000001000");

  // A 5 ms timer's gaps while the Root stage runs: how long an event waits.
  QElapsedTimer clock;
  qint64 rootSince = -1;
  qint64 last = -1;
  qint64 widest = 0;
  int gaps = 0;
  bool escSent = false;
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  probe.setInterval(5);
  QObject::connect(&probe, &QTimer::timeout, &window, [&] {
    const qint64 now = clock.elapsed();
    if (rootSince < 0 && !form.lbCubeRoot.caption().empty()) rootSince = now;
    if (rootSince >= 0 && last >= 0) {
      widest = std::max(widest, now - last);
      ++gaps;
    }
    last = now;
    // A second of Root stage, then a stop: the number is given up.
    if (rootSince >= 0 && now - rootSince >= 1000 && !escSent) {
      escSent = true;
      QWidget* focus = QApplication::focusWidget();
      QTest::keyClick(focus != nullptr ? focus : &window, Qt::Key_Escape);
    }
  });
  clock.start();
  probe.start();
  widget<QPushButton>("Command1")->click();  // returns when the run has stopped
  probe.stop();

  ASSERT_TRUE(escSent) << "the run ended before a second of Root stage";
  EXPECT_FALSE(form.state.isRunning);
  EXPECT_GE(gaps, 20);
  // The slices are milliseconds; the bound leaves room for a loaded machine
  // (a count of calls between passes let events wait 1.5 s and more here).
  EXPECT_LT(widest, 400) << gaps << " gaps";
}

// The flag the yield looks at: raised at the start, and again a period
// after each lowering, however long nobody looked at it.
TEST(SliceTimer, RisesAPeriodAfterEachLowering) {
  using namespace std::chrono_literals;
  desktop::SliceTimer slice(50ms);
  EXPECT_TRUE(slice.raised());
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::this_thread::sleep_for(round == 1 ? 100ms : 0ms);  // left raised, unlooked at
    const auto lowered = std::chrono::steady_clock::now();
    slice.lower();
    EXPECT_FALSE(slice.raised());
    while (!slice.raised()) {
      ASSERT_LT(std::chrono::steady_clock::now() - lowered, 2s) << "the flag never rose again";
      std::this_thread::sleep_for(100us);
    }
    EXPECT_GE(std::chrono::steady_clock::now() - lowered, 45ms) << "rose before its period";
  }
}

}  // namespace
}  // namespace desktoptest
