// SPDX-License-Identifier: GPL-3.0-or-later
// The window's tick source against a timer that fires up to 20 ms early or
// late: over an hour of running, with a long and a short pause, the elapsed
// clock keeps the wall's time.

#include "timing/TickPacer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "scan/RunControl.h"
#include "support/FakePlatform.h"
#include "timing/Clock.h"
#include "ui/Form1.h"
#include "window/Behaviour.h"

namespace timing {
namespace {

class PacedClock {
 public:
  explicit PacedClock(unsigned seed) : random_(seed) {}

  /// A fresh run or a resume, as the run's preparation does it: the timer
  /// is enabled and ticked once, and a fresh run takes its start tick.
  void start(bool fresh) {
    form_.state.isRunning = true;
    form_.Timer1.setTimerEnabled(true);
    pacer_.start(platform_.tick);
    arm(form_.Timer1.interval() + 1);
    Timer1_Timer(form_);
    if (fresh) form_.state.startTick = static_cast<float>(platform_.tick);
    ticks_.clear();
  }
  /// Runs for `ms` of wall time, the timer waking the pacer.
  void run(std::int64_t ms) {
    const std::int64_t until = now_ + ms;
    while (wake_ <= until) {
      setNow(wake_);
      const float lastBefore = form_.state.lastTick;
      arm(pacer_.wake(form_));
      // A tick moves lastTick to the elapsed time it read.
      if (form_.state.lastTick != lastBefore) ticks_.push_back({now_, Shown()});
    }
    setNow(until);
  }
  /// A pause: the pause request's own tick, then the timer stops.
  void pause() {
    scan::PauseRun(form_);
    form_.Timer1.setTimerEnabled(false);
    form_.state.stopRequested = false;
  }
  void wait(std::int64_t ms) { setNow(now_ + ms); }

  /// Seconds the clock shows.
  [[nodiscard]] long Shown() const {
    const auto& s = form_.state;
    return s.clockHour * 3600L + s.clockMin * 60L + s.clockSec;
  }
  struct Tick {
    std::int64_t at;  ///< wall ms
    long shown;       ///< seconds shown after it
  };
  /// The timer ticks since the last start.
  [[nodiscard]] const std::vector<Tick>& ticks() const { return ticks_; }

 private:
  void setNow(std::int64_t ms) {
    now_ = ms;
    platform_.tick = static_cast<std::int32_t>(ms);
  }
  /// The timer fires `wait` ms from now, give or take 20 ms, never before now.
  void arm(int wait) {
    const auto jitter = static_cast<std::int64_t>(random_() % 41) - 20;
    wake_ = now_ + std::max<std::int64_t>(1, wait + jitter);
  }

  std::mt19937 random_;
  testsupport::FakePlatform platform_;
  ui::Form1 form_{platform_};
  window::Behaviour behaviour_{form_};
  TickPacer pacer_;
  std::int64_t now_ = 36'000'000;  ///< ten hours of uptime
  std::int64_t wake_ = 0;
  std::vector<Tick> ticks_;
};

// From its second timer tick on (the first ones follow the drift rule's
// start-up of a fresh run or a resume), each running stretch keeps the wall's
// time within a second, and a resumed clock moves on at its first tick.
TEST(TickPacer, ClockKeepsTheWallsTimeThroughAnHourOfJitteryTicks) {
  const unsigned seed = ::testing::UnitTest::GetInstance()->random_seed();
  SCOPED_TRACE(seed);
  PacedClock clock(seed);
  struct Stretch {
    const char* what;
    std::int64_t runMs;
    std::int64_t pauseMsBefore;  ///< -1: a fresh run
  };
  const Stretch stretches[] = {
      {"fresh run", 20 * 60'000, -1},
      {"after a 5 s pause", 20 * 60'000, 5'000},
      {"after a 0.7 s pause", 20 * 60'000, 700},
  };
  for (const Stretch& stretch : stretches) {
    SCOPED_TRACE(stretch.what);
    if (stretch.pauseMsBefore >= 0) {
      clock.pause();
      clock.wait(stretch.pauseMsBefore);
    }
    const long shownAtStart = clock.Shown();
    clock.start(stretch.pauseMsBefore < 0);
    clock.run(stretch.runMs);
    const auto& ticks = clock.ticks();
    ASSERT_GT(ticks.size(), 1000u);
    if (stretch.pauseMsBefore >= 0) {
      EXPECT_GT(ticks[0].shown, shownAtStart) << "moves on at once";
    }
    // The clock shows whole seconds: it keeps time when it is never more
    // than one off the wall's whole seconds.
    const auto& ref = ticks[1];
    long worst = 0;
    for (const auto& tick : ticks) {
      if (tick.at < ref.at) continue;
      const long error = (tick.shown - ref.shown) - static_cast<long>((tick.at - ref.at) / 1000);
      if (std::labs(error) > std::labs(worst)) worst = error;
    }
    EXPECT_LE(std::labs(worst), 1) << "worst error " << worst << " s";
  }
}

}  // namespace
}  // namespace timing
