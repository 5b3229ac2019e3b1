// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// When Timer1 ticks in the window.
//
// The clock's drift rule (Clock.cpp) takes a tick's second back whenever the
// drift ends below 1 ms, so an interval that a timer delivers early (950 ms
// after the previous tick) or exactly on time right after a reset costs the
// clock a second; a jittery timer that fires every 1000 ms on average makes
// it run slow by seconds a minute. The pacer makes the ticks fit the rule
// instead: the host's single-shot timer wakes it, and it fires Timer1 only
// when the interval that the tick will measure (elapsed milliseconds since
// the previous tick, as ElapsedTime reads them) is at least the timer's
// interval + 1 ms; an early wake-up waits for the rest. The wake-ups keep to
// a grid of (interval + 1) ms from the moment the timer was enabled, so a
// late wake-up does not push the later ones back: the drift grows by about
// 1 ms a tick, and the rule's extra second every thousand ticks or so keeps
// the clock on the wall's time.

#include <cstdint>

namespace ui {
class Form1;
}

namespace timing {

class TickPacer {
 public:
  /// The timer was enabled at the system tick count `now`.
  void start(std::int32_t now) { base_ = now; }
  /// The host's timer woke the pacer: fires Timer1 when a tick is due and
  /// returns the milliseconds until the next wake-up (at least 1).
  [[nodiscard]] int wake(ui::Form1& form);

 private:
  /// How far below its limit the drift may stand at second 58 for the next
  /// tick to gain the extra second (an interval's excess over the timer's:
  /// its 1 ms and a late wake-up).
  static constexpr float kGainLookAhead = 60;

  std::int32_t base_ = 0;  ///< tick count when the timer was enabled
};

}  // namespace timing
