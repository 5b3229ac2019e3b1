// SPDX-License-Identifier: GPL-3.0-or-later
// Remainders by reciprocals against the division of unsigned __int128, and
// which divisors the run's table holds.

#include "scan/Reciprocals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <random>

namespace {

using u64 = std::uint64_t;
using u128 = unsigned __int128;

// Every odd divisor of the table, at the values where the quotient estimate
// is closest to off by one (multiples and their neighbours, the tops of the
// words) and at seeded random coefficients below 2^96.
TEST(Reciprocal, RemaindersMatchDivision) {
  std::mt19937_64 rng(static_cast<u64>(::testing::UnitTest::GetInstance()->random_seed()));
  const u128 top96 = (u128{1} << 96) - 1;
  for (u64 k = 3; k <= scan::OddReciprocals::kLast; k += 2) {
    const scan::Reciprocal d(k);
    const u64 q = rng();
    const u128 fixed[] = {0, k - 1, k, u128{k} * q, u128{k} * q - 1, ~u64{0}, u128{1} << 64,
                          top96, top96 / k * k, top96 / k * k - 1};
    for (const u128 n : fixed) {
      ASSERT_EQ(d.mod(n), static_cast<u64>(n % k)) << "k " << k;
    }
    for (int i = 0; i < 4; ++i) {
      const u128 n = ((u128{rng()} << 64) | rng()) & top96;
      ASSERT_EQ(d.mod(n), static_cast<u64>(n % k)) << "k " << k;
      const u64 low = rng();
      ASSERT_EQ(d.mod(low), low % k) << "k " << k;
    }
  }
  // Divisors up to 2^32 on words.
  for (int i = 0; i < 20000; ++i) {
    const u64 k = 2 + rng() % ((u64{1} << 32) - 2);
    const u64 n = i % 2 == 0 ? rng() : ~u64{0} - rng() % k;
    ASSERT_EQ(scan::Reciprocal(k).mod(n), n % k) << n << " mod " << k;
  }
}

// The table holds the odd divisors up to the largest bound asked for, never
// past its last divisor, and does not shrink for a smaller bound.
TEST(OddReciprocals, HoldsTheDivisorsUpToTheLargestBound) {
  const struct {
    double bound;
    std::size_t size;  // divisors 3 .. 2 size + 1
  } steps[] = {{2.9, 0}, {7.5, 3}, {7, 3}, {9, 4}, {4, 4}, {1e12, (scan::OddReciprocals::kLast - 1) / 2}};
  scan::OddReciprocals table;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.bound);
    table.reach(step.bound);
    ASSERT_EQ(table.size(), step.size);
    if (step.size != 0) {
      EXPECT_EQ(table[step.size - 1].divisor(), 2 * step.size + 1);
    }
  }
}

// Each cell is the residue's entry as the residue text writes a whole
// residue, also across the growth of the table and the change of digit count.
TEST(ResidueCells, EntryOfEveryResidue) {
  scan::ResidueCells cells;
  for (const std::size_t count : {std::size_t{10}, std::size_t{9}, std::size_t{1001},
                                  std::size_t{scan::OddReciprocals::kLast}}) {
    cells.reach(count);
    ASSERT_EQ(cells.size(), std::max<std::size_t>(count, 10));
  }
  for (std::size_t v = 0; v < cells.size(); ++v) {
    const auto& cell = cells[v];
    ASSERT_EQ(std::string(cell.text.data(), cell.size), "   " + std::to_string(v));
  }
}

}  // namespace
