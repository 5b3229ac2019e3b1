// SPDX-License-Identifier: GPL-3.0-or-later
// A block scan started again further on (a worker's next chunk, with other
// workers' chunks in between) moves its sieve on over the numbers between
// instead of making it afresh: its rows must be those of a fresh scan of the
// new stretch, for gaps shorter than one multiple of every sieve prime, gaps
// of many multiples, and a step back (which makes the sieve afresh); a
// Fermat pseudoprime to every base shows a count of the sieve gone wrong.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "batch/BatchScan.h"
#include "platform/Number.h"

namespace {

using batch::u128;
using platform::Number;

/// Hands the numbers the engine does not finish back as a line of their
/// own, in the same buffer, so that both scans show them alike.
struct MarkHandedOver final : batch::PerNumber {
  std::string* rows = nullptr;
  bool scanOne(const Number& n) override {
    rows->append("handed\t" + n.toText() + "\n");
    return true;
  }
};

struct Scanned {
  std::string rows;
  batch::RowTally tally;
};

void ScanToEnd(batch::BlockScan& scan, Scanned& out) {
  MarkHandedOver handOver;
  handOver.rows = &out.rows;
  while (!scan.done()) ASSERT_TRUE(scan.scanBlock(&out.rows, out.tally, handOver, 1 << 20));
}

Number N(u128 value) { return Number::FromParts(false, value, 0); }

TEST(SieveSkip, AScanStartedFurtherOnHasTheRowsOfAFreshOne) {
  const auto engine = batch::BatchEngine::Make(batch::ScanSettings{});
  ASSERT_NE(engine, nullptr);
  struct Case {
    const char* name;
    u128 first;       ///< of the first stretch
    u128 length;      ///< of each stretch
    std::int64_t gap;  ///< from the end of the first stretch to the start of the second
  };
  const u128 e11 = 100000000000ULL;
  const Case cases[] = {
      // Below 2^32 every sieve prime has its order of 2; near 10^11 the
      // sieve reaches the root with primes beyond those.
      {"next number, below 2^32", 3000000000ULL, 20000, 0},
      {"a short gap, below 2^32", 3000000000ULL, 20000, 2},
      {"a gap of many multiples, below 2^32", 3000000000ULL, 20000, 7 * 20000 + 3},
      // 3001561441 passes the bases 2, 3, 5 and 7: the sieve's counts
      // decide it (a multiple of p with n - 1 a multiple of ord_p(2)).
      {"a number passing every base after a short gap", 3001536439ULL, 20000, 2},
      {"a number passing every base after a long gap", 3001000000ULL, 20000, 536441},
      {"a short gap near 10^11", e11, 30000, 1},
      {"a gap longer than the root near 10^11", e11, 30000, 400009},
      {"gaps of several blocks near 10^11", e11 + 12345, 70000, 3 * (1 << 17) + 17},
      {"a step back near 10^11", e11 + 500000, 30000, -200000},
      {"the largest gap moved over", (u128{1} << 40) - 40000, 20000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const u128 secondFirst = static_cast<u128>(static_cast<__int128>(c.first + c.length) + c.gap);
    const u128 secondLast = secondFirst + c.length - 1;

    auto moved = engine->scan(N(c.first), N(c.first + c.length - 1));
    Scanned before;
    ScanToEnd(*moved, before);
    moved->restart(N(secondFirst), N(secondLast));
    Scanned got;
    ScanToEnd(*moved, got);

    auto fresh = engine->scan(N(secondFirst), N(secondLast));
    Scanned want;
    ScanToEnd(*fresh, want);

    ASSERT_FALSE(want.rows.empty());
    EXPECT_EQ(got.rows, want.rows);
    EXPECT_EQ(got.tally.primes, want.tally.primes);
    EXPECT_EQ(got.tally.composites, want.tally.composites);
    EXPECT_EQ(got.tally.tested, want.tally.tested);
  }
}

}  // namespace
