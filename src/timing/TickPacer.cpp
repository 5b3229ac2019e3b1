// SPDX-License-Identifier: GPL-3.0-or-later
#include "timing/TickPacer.h"

#include <algorithm>
#include <cmath>

#include "timing/Clock.h"
#include "ui/Form1.h"

namespace timing {

int TickPacer::wake(ui::Form1& form) {
  const int interval = form.Timer1.interval();
  const int period = interval + 1;
  // The interval the tick would measure, in the tick's own arithmetic. A
  // negative one means the run's start tick moved since the previous tick
  // (a fresh run): there is nothing to wait for.
  const float lastTick = form.state.lastTick;
  const float sinceLast = ElapsedTime(form, kMilliseconds) - lastTick;
  const auto waitFor = [](float ms) { return std::max(1, static_cast<int>(std::ceil(ms))); };
  if (lastTick > 0 && sinceLast >= 0) {
    if (sinceLast < static_cast<float>(period)) return waitFor(static_cast<float>(period) - sinceLast);
    // A tick that starts from second 59 and gains the drift's extra second
    // goes 59 -> 61 -> 0 and loses one. When the next tick would be that one,
    // this tick (from 58) waits the few milliseconds that make it gain.
    const ui::FormRunState& s = form.state;
    const float drift = s.tickDrift + (sinceLast - static_cast<float>(interval));
    if (s.clockSec == 58 && drift <= 1000 && drift > 1000 - kGainLookAhead) {
      // The drift passes 1000 once sinceLast passes 2 * interval - tickDrift.
      return waitFor(2.0f * static_cast<float>(interval) + 1 - s.tickDrift - sinceLast);
    }
  }
  form.Timer1.fire();
  // The next point of the grid; the subtraction wraps with the tick count.
  const std::int32_t now = form.platform().tickCount();
  const auto sinceStart = static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(base_);
  return period - static_cast<int>(sinceStart % static_cast<std::uint32_t>(period));
}

}  // namespace timing
