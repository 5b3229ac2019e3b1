// SPDX-License-Identifier: GPL-3.0-or-later
// The run clock and the throughput table, driven by a tick count the tests
// set between ticks. Expected values are worked out by hand from the tick
// counts of each case.

#include "timing/Clock.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/RunError.h"
#include "support/FreshWindow.h"
#include "ui/Form1.h"

namespace timing {
namespace {

class ClockTest : public testsupport::FreshWindowTest {
 protected:
  /// One tick at the given system tick count.
  void TickAt(std::int32_t tickCount) {
    platform.tick = tickCount;
    Timer1_Timer(form);
  }
  [[nodiscard]] std::vector<std::string> TableRows() const {
    std::vector<std::string> rows;
    for (int i = 0; i < form.cbtimes.listCount(); ++i) rows.push_back(form.cbtimes.list(i));
    return rows;
  }

  ui::FormRunState& s = form.state;
};

using Rows = std::vector<std::string>;

// ---------------------------------------------------------------------------
// ElapsedTime

TEST_F(ClockTest, ElapsedTimeInEachUnit) {
  s.startTick = 30000;
  platform.tick = 120000;
  EXPECT_EQ(ElapsedTime(form, kMilliseconds), 90000.0f);
  EXPECT_EQ(ElapsedTime(form, kSeconds), 90.0f);
  EXPECT_EQ(ElapsedTime(form, kMinutes), 1.5f);
}

TEST_F(ClockTest, ElapsedTimeOfAnUnknownUnitDividesByZero) {
  for (int unit : {0, 4, -1}) {
    SCOPED_TRACE(unit);
    try {
      (void)ElapsedTime(form, unit);
      ADD_FAILURE() << "no error";
    } catch (const platform::RunError& error) {
      EXPECT_EQ(error.kind(), platform::ErrorKind::DivisionByZero);
    }
  }
}

// The counter read as a signed 32-bit integer wraps past 2^31 ms: the
// elapsed value jumps by -2^32 ms, and the drift of every later tick is
// skipped (lastTick is no longer positive), so the clock stands still.
TEST_F(ClockTest, TickCounterWrapJumpsByMinusTwoToThe32AndFreezesTheClock) {
  s.startTick = 2147483520.0f;  // 2^31 - 128, exact in single precision
  s.lastTick = 100;
  s.tickDrift = 0;
  s.clockSec = 10;
  const std::int32_t wrapped = std::numeric_limits<std::int32_t>::min() + 100;  // 2^31 + 100
  platform.tick = wrapped;
  EXPECT_EQ(ElapsedTime(form, kMilliseconds), static_cast<float>(228.0 - 4294967296.0));

  TickAt(wrapped);
  TickAt(wrapped + 1010);
  TickAt(wrapped + 2020);
  EXPECT_EQ(s.clockSec, 10);
  EXPECT_EQ(form.lbTimer.caption(), "Elapsed: 00:00:10");
}

// ---------------------------------------------------------------------------
// The clock and its drift

// One tick from a given lastTick and drift, with startTick 0 so that the
// tick count is the elapsed milliseconds.
TEST_F(ClockTest, DriftRules) {
  struct Case {
    const char* name;
    float lastTick;
    float drift;
    std::int32_t ms;
    int secAfter;  // from 10
    float driftAfter;
  };
  const Case cases[] = {
      {"exactly 1000 ms right after a reset does not advance", 3000, 0, 4000, 10, 0},
      {"drift below 1 takes the second back", 3000, 0.5f, 4000, 10, 0},
      {"drift of exactly 1 advances", 3000, 0, 4001, 11, 1},
      {"drift of exactly 1000 advances once", 3000, 500, 4500, 11, 1000},
      {"drift past 1000 gains a second", 3000, 500, 4501, 12, 0},
      {"short interval (a direct call) leaves the clock", 3000, 10, 3400, 10, 0},
      {"long interval gains two seconds", 3000, 0, 10000, 12, 0},
      {"no previous tick: drift kept", 0, 50, 99999, 11, 50},
      {"negative previous tick: drift kept", -5, 50, 99999, 11, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.startTick = 0;
    s.lastTick = c.lastTick;
    s.tickDrift = c.drift;
    s.clockSec = 10;
    TickAt(c.ms);
    EXPECT_EQ(s.clockSec, c.secAfter);
    EXPECT_EQ(s.tickDrift, c.driftAfter);
    EXPECT_EQ(s.lastTick, static_cast<float>(c.ms));
  }
}

// The first run after the program starts: the tick of InitialState runs
// with every mark at 0; the first timer tick measures from start tick 0 and
// gets a large negative drift; from the second timer tick on the clock runs.
TEST_F(ClockTest, FirstRunAfterStart) {
  const std::int32_t uptime = 5000000;
  TickAt(uptime);  // InitialState's tick, before the start tick is taken
  EXPECT_EQ(form.lbTimer.caption(), "Elapsed: 00:00:00");
  s.startTick = static_cast<float>(uptime);

  const std::vector<std::string> expected = {"Elapsed: 00:00:00", "Elapsed: 00:00:01",
                                             "Elapsed: 00:00:02"};
  for (int i = 0; i < 3; ++i) {
    TickAt(uptime + 1010 * (i + 1));
    EXPECT_EQ(form.lbTimer.caption(), expected[static_cast<std::size_t>(i)]) << "timer tick " << i + 1;
  }
}

// A fresh run after a clear: InitialState's tick runs before the start tick
// is renewed and measures the time since the earlier run's last tick.
TEST_F(ClockTest, FreshRunAfterAnEarlierRunGainsTwoSeconds) {
  s.startTick = 1000000;
  s.lastTick = 60000;
  s.tickDrift = 10;
  TickAt(1070000);
  EXPECT_EQ(form.lbTimer.caption(), "Elapsed: 00:00:02");
  EXPECT_EQ(s.tickDrift, 0.0f);
}

TEST_F(ClockTest, CarriesIntoMinutesAndHours) {
  struct Case {
    const char* name;
    std::int16_t hour, min, sec;
    const char* caption;
  };
  // Every case gains the drift second too: 59 -> 61 -> 0.
  const Case cases[] = {
      {"59 seconds and a drift second", 0, 3, 59, "Elapsed: 00:04:00"},
      {"59:59 carries into the hour", 1, 59, 59, "Elapsed: 02:00:00"},
      {"hours have no limit of their own", 99, 59, 59, "Elapsed: 100:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.startTick = 0;
    s.lastTick = 3000;
    s.tickDrift = 500;
    s.clockHour = c.hour;
    s.clockMin = c.min;
    s.clockSec = c.sec;
    TickAt(4501);
    EXPECT_EQ(form.lbTimer.caption(), c.caption);
  }
}

// The hour field is 16-bit: its overflow abandons the carry step only, and
// the rest of the tick still runs.
TEST_F(ClockTest, HourOverflowAbandonsOnlyItsStep) {
  s.startTick = 0;
  s.lastTick = 3000;
  s.tickDrift = 500;
  s.clockHour = std::numeric_limits<std::int16_t>::max();
  s.clockMin = 59;
  s.clockSec = 59;
  s.testedCount = 10;
  TickAt(4501);
  EXPECT_EQ(s.clockHour, 32767);
  EXPECT_EQ(s.clockMin, 0);
  EXPECT_EQ(form.lbTimer.caption(), "Elapsed: 32767:00:00");
  EXPECT_EQ(TableRows(), Rows{"<n>: 450.10001ms (10)"});
  EXPECT_EQ(form.stTime.caption(), "<n>: 450.10001ms (10)");
}

// ---------------------------------------------------------------------------
// The throughput table

TEST_F(ClockTest, NothingTestedLeavesTheTableAndStTimeAlone) {
  form.stTime.setCaption("earlier");
  TickAt(5000);
  EXPECT_TRUE(TableRows().empty());
  EXPECT_EQ(form.stTime.caption(), "earlier");
}

// How many numbers a run has passed decides which rows refresh: each one
// refreshed takes curN and the elapsed time in its own unit as its marks,
// the others keep theirs. stTime repeats the first row.
TEST_F(ClockTest, RowsRefreshedByTheNumbersPassed) {
  struct Case {
    const char* name;
    std::uint64_t tested;
    std::int64_t curN;
    std::array<std::int64_t, 4> marksBefore;  ///< rateMarkN of rows 0 to 3
    std::array<float, 4> ticksBefore;          ///< rateTick of rows 0 to 3
    std::int32_t at;                           ///< tick count of the tick
    Rows rows;
    std::array<std::int64_t, 4> marksAfter;
    std::array<float, 4> ticksAfter;
  };
  const Case cases[] = {
      {"51 to 100 numbers: the first rate row only", 60, 61, {41, 0, 0, 0}, {1000, 0, 0, 0}, 2000,
       {"<n>: 33.33333ms (60)", "n: 50.00000ms"}, {61, 0, 0, 0}, {2000, 0, 0, 0}},
      {"101 to 1000 numbers: three rate rows (the fourth shares the third's threshold)", 500,
       1000, {900, 900, 800, 600}, {1000, 1000, 1, 1}, 3000,
       {"<n>: 6.00000ms (500)", "n: 20.00000ms", "10n: 200.00000ms", "100n: 1.00000s"},
       {1000, 1000, 1000, 600}, {3000, 3000, 3, 1}},
      // Ten minutes over 200,000,000 numbers, marks at 0: each row with its
      // unit, block size, label and suffix.
      {"past 100,000,000 numbers: every row", 200000001, 200000000, {}, {}, 600000,
       {"<n>: 0.00300ms (200000001)", "n: 0.00300ms", "10n: 0.03000ms", "100n: 0.00030s",
        "1,000n: 0.00300s", "10,000n: 0.03000s", "100,000n: 0.00500m", "1,000,000n: 0.05000m",
        "10,000,000n: 0.50000m", "100,000,000n: 5.00000m"},
       {200000000, 200000000, 200000000, 200000000}, {600000, 600000, 600, 600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::FreshWindow fresh;
    ui::FormRunState& state = fresh.form.state;
    state.startTick = 0;
    state.testedCount = c.tested;
    state.curN = c.curN;
    for (std::size_t i = 0; i < 4; ++i) {
      state.rateMarkN[i] = c.marksBefore[i];
      state.rateTick[i] = c.ticksBefore[i];
    }
    fresh.platform.tick = c.at;
    Timer1_Timer(fresh.form);
    const platform::ListBox& table = fresh.form.cbtimes;
    Rows rows;
    for (int i = 0; i < table.listCount(); ++i) rows.push_back(table.list(i));
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(fresh.form.stTime.caption(), c.rows.front());
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(state.rateMarkN[i], c.marksAfter[i]) << "row " << i;
      EXPECT_EQ(state.rateTick[i], c.ticksAfter[i]) << "row " << i;
    }
  }
}

// Values follow the user's separators; the labels are fixed texts.
TEST_F(ClockTest, ValuesUseTheUserNumberFormat) {
  platform.format.decimalSeparator = ",";
  platform.format.groupSeparator = ".";
  s.startTick = 0;
  s.testedCount = 60;
  s.curN = 1;
  TickAt(2500);
  EXPECT_EQ(TableRows(), (Rows{"<n>: 41,66667ms (60)", "n: 2.500,00000ms"}));
}

// A range below the marks of an earlier run: the first refresh finds no
// positive block count and writes nothing, but takes new marks; the next
// tick shows the row, replacing rows in place.
TEST_F(ClockTest, RangeBelowEarlierMarksShowsOnTheNextTick) {
  s.startTick = 0;
  s.testedCount = 60;
  s.rateMarkN[0] = 1000;
  s.curN = 20;
  TickAt(2000);
  EXPECT_EQ(TableRows(), Rows{"<n>: 33.33333ms (60)"});
  EXPECT_EQ(s.rateMarkN[0], 20);

  s.curN = 30;
  s.testedCount = 70;
  TickAt(3000);
  EXPECT_EQ(TableRows(), (Rows{"<n>: 42.85714ms (70)", "n: 100.00000ms"}));
}

// A later row cannot be written before the rows above it: the write is
// refused (every text stays at its row's index) and the marks move on.
TEST_F(ClockTest, RowBeyondTheListEndIsSkipped) {
  s.startTick = 0;
  s.testedCount = 500;
  s.curN = 1000;
  s.rateMarkN = {2000, 900, 900};  // row 1 finds no blocks; rows 2 and 3 would
  TickAt(2000);
  EXPECT_EQ(TableRows(), Rows{"<n>: 4.00000ms (500)"});
  EXPECT_EQ(s.rateMarkN[1], 1000);
  EXPECT_EQ(s.rateMarkN[2], 1000);

  s.curN = 1100;
  TickAt(3000);
  EXPECT_EQ(TableRows(), (Rows{"<n>: 6.00000ms (500)", "n: 10.00000ms", "10n: 100.00000ms",
                          "100n: 1.00000s"}));
}

// While a stop is pending each time mark moves on by the elapsed value in
// its row's unit; the table, stTime and the count marks stand still.
TEST_F(ClockTest, StopRequestRaisesTheTimeMarksOnly) {
  s.startTick = 0;
  s.testedCount = 200000001;
  s.curN = 5;
  s.stopRequested = true;
  s.rateTick.fill(1);
  s.rateMarkN.fill(3);
  form.cbtimes.addItem("row 0");
  form.stTime.setCaption("row 0");
  TickAt(120000);  // 120000 ms = 120 s = 2 min
  const std::array<float, 9> expected{120001, 120001, 121, 121, 121, 3, 3, 3, 3};
  EXPECT_EQ(s.rateTick, expected);
  for (const auto& mark : s.rateMarkN) EXPECT_EQ(mark, 3);
  EXPECT_EQ(TableRows(), Rows{"row 0"});
  EXPECT_EQ(form.stTime.caption(), "row 0");
  EXPECT_EQ(form.lbTimer.caption(), "Elapsed: 00:00:00");  // the clock still ticks
}

}  // namespace
}  // namespace timing
