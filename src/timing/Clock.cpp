// SPDX-License-Identifier: GPL-3.0-or-later
// The run clock and the throughput table.
//
// The clock counts ticks of Timer1, one second each, and corrects itself
// against the system's millisecond count through tickDrift: intervals that run
// long add up until they pass 1000 ms and the clock gains an extra second; a
// tick after which the drift is below 1 takes its own second back (so a
// direct call soon after a timer tick leaves the clock where it was).
//
// The tick runs inside the scan's yields, so it must never end a run: every
// step of it catches its own RunError and leaves its targets as they were,
// and the tick goes on with the next step.

#include "timing/Clock.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/Number.h"
#include "platform/NumberText.h"
#include "platform/RunError.h"
#include "ui/Form1.h"

namespace timing {

using platform::Number;
using platform::RunError;

namespace {

/// One row of the throughput table below row 0.
struct RateRow {
  std::uint64_t threshold;  ///< refreshed only when testedCount exceeds this
  int unit;                 ///< TimeUnit of its elapsed values
  std::int64_t blockSize;   ///< numbers per block whose time the row shows
  const char* label;
  const char* suffix;
};

// Row 3 shares row 2's threshold: it shows from 101 numbers on, not 1001.
constexpr std::array<RateRow, 9> kRateRows{{
    {50, kMilliseconds, 1, "n: ", "ms"},
    {100, kMilliseconds, 10, "10n: ", "ms"},
    {100, kSeconds, 100, "100n: ", "s"},
    {1000, kSeconds, 1000, "1,000n: ", "s"},
    {10000, kSeconds, 10000, "10,000n: ", "s"},
    {100000, kMinutes, 100000, "100,000n: ", "m"},
    {1000000, kMinutes, 1000000, "1,000,000n: ", "m"},
    {10000000, kMinutes, 10000000, "10,000,000n: ", "m"},
    {100000000, kMinutes, 100000000, "100,000,000n: ", "m"},
}};

/// The clock fields are 16-bit: stepping past their range is an overflow,
/// and the field keeps its value.
void StepField(std::int16_t& field, int by) {
  const int next = field + by;
  if (next > std::numeric_limits<std::int16_t>::max() ||
      next < std::numeric_limits<std::int16_t>::min()) {
    throw RunError(platform::ErrorKind::Overflow);
  }
  field = static_cast<std::int16_t>(next);
}

/// Writes row `index` of the table: replaces an existing row, appends when
/// the list holds exactly `index` rows. A row beyond that is refused, so
/// that every text stays at the index of its row.
void WriteTableRow(platform::ListBox& list, int index, std::string text) {
  if (index < list.listCount()) {
    list.setRowText(index, std::move(text));
  } else if (index == list.listCount()) {
    list.addItem(std::move(text));
  } else {
    throw RunError(platform::ErrorKind::OutOfRange);
  }
}

/// Runs one step of the tick; an error abandons only that step.
template <typename Step>
void RunStep(Step&& step) {
  try {
    step();
  } catch (const RunError&) {
  }
}

}  // namespace

float ElapsedTime(ui::Form1& form, int unit) {
  double divisor = 0;
  switch (unit) {
    case kMilliseconds: divisor = 1; break;
    case kSeconds: divisor = 1000; break;
    case kMinutes: divisor = 60000; break;
    default: break;
  }
  if (divisor == 0) throw RunError(platform::ErrorKind::DivisionByZero);
  const double sinceStart =
      static_cast<double>(form.platform().tickCount()) - static_cast<double>(form.state.startTick);
  return static_cast<float>(sinceStart / divisor);
}

void Timer1_Timer(ui::Form1& form) {
  ui::FormRunState& s = form.state;
  float ms = 0;
  float sec = 0;
  float min = 0;

  // 1. Three readings of the tick count.
  RunStep([&] {
    ms = ElapsedTime(form, kMilliseconds);
    sec = ElapsedTime(form, kSeconds);
    min = ElapsedTime(form, kMinutes);
  });
  // 2. The tick's own second.
  RunStep([&] { StepField(s.clockSec, 1); });
  // 3. The interval's excess over 1000 ms joins the drift.
  RunStep([&] {
    if (s.lastTick > 0) s.tickDrift = ((ms - s.lastTick) - 1000.0f) + s.tickDrift;
  });
  // 4.
  s.lastTick = ms;
  // 5. A drift past a second gains one; a drift below 1 ms takes the
  //    tick's second back.
  RunStep([&] {
    if (s.tickDrift > 1000.0f) {
      StepField(s.clockSec, 1);
      s.tickDrift = 0;
    } else if (s.tickDrift < 1.0f) {
      StepField(s.clockSec, -1);
      s.tickDrift = 0;
    }
  });
  // 6. Carries; hours have no limit but their field's.
  RunStep([&] {
    if (s.clockSec > 59) {
      s.clockSec = 0;
      StepField(s.clockMin, 1);
    }
    if (s.clockMin > 59) {
      s.clockMin = 0;
      StepField(s.clockHour, 1);
    }
  });
  // 7.
  RunStep([&] {
    form.lbTimer.setCaption("Elapsed: " + platform::TwoDigits(s.clockHour) + ":" +
                            platform::TwoDigits(s.clockMin) + ":" +
                            platform::TwoDigits(s.clockSec));
  });

  const std::array<float, 4> elapsedIn{0, ms, sec, min};  // by unit code

  // 8. While a stop is pending the table stands still; its time marks move
  //    on, so that the paused time is not charged to the next refresh.
  if (s.stopRequested) {
    RunStep([&] {
      for (std::size_t i = 0; i < kRateRows.size(); ++i) {
        s.rateTick[i] += elapsedIn[static_cast<std::size_t>(kRateRows[i].unit)];
      }
    });
    return;
  }

  // 9. The table.
  const std::uint64_t count = s.testedCount;
  const platform::NumberFormat& format = form.platform().numberFormat();
  RunStep([&] {
    if (count == 0) return;
    const float perNumber = static_cast<float>(static_cast<double>(ms) / static_cast<double>(count));
    std::string text = "<n>: " + platform::FormatFixed(perNumber, 5, format) + "ms (" +
                       std::to_string(count) + ")";
    WriteTableRow(form.cbtimes, 0, text);
    form.stTime.setCaption(std::move(text));
  });

  for (std::size_t i = 0; i < kRateRows.size(); ++i) {
    const RateRow& row = kRateRows[i];
    if (count <= row.threshold) continue;
    const float elapsed = elapsedIn[static_cast<std::size_t>(row.unit)];
    float dt = 0;
    float blocks = 0;
    RunStep([&] { dt = elapsed - s.rateTick[i]; });
    RunStep([&] {
      const Number exact = (s.curN - s.rateMarkN[i]) / Number(row.blockSize);
      blocks = static_cast<float>(exact.toDouble());
    });
    RunStep([&] {
      if (blocks > 0) {
        const float perBlock = dt / blocks;
        WriteTableRow(form.cbtimes, static_cast<int>(i) + 1,
                      row.label + platform::FormatFixed(perBlock, 5, format) + row.suffix);
      }
    });
    RunStep([&] {
      s.rateMarkN[i] = s.curN;
      s.rateTick[i] = elapsed;
    });
  }
}

}  // namespace timing
