// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The run clock and the throughput table: Timer1's tick.

namespace ui {
class Form1;
}

namespace timing {

/// Unit codes of ElapsedTime.
enum TimeUnit : int { kMilliseconds = 1, kSeconds = 2, kMinutes = 3 };

/// Time since startTick in the unit's measure, as a single-precision float.
/// Any other unit code divides by 0 and raises RunError(DivisionByZero).
[[nodiscard]] float ElapsedTime(ui::Form1& form, int unit);
/// One clock tick: clock, drift, lbTimer, and the throughput table.
void Timer1_Timer(ui::Form1& form);

}  // namespace timing
