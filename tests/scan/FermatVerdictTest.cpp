// SPDX-License-Identifier: GPL-3.0-or-later
// The Fermat test's verdict against an oracle that exponentiates every base
// on unsigned __int128: the stage computes the prime bases only and lets a
// composite base pass by its factors, which must never change a verdict.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "reliability/Oracle.h"
#include "scan/ScanFixture.h"

namespace {

using u64 = std::uint64_t;
using u128 = unsigned __int128;

/// The oracle's power on machine words (m < 2^64).
u64 PowMod(u64 b, u64 e, u64 m) { return static_cast<u64>(reliability::PowMod(b, e, m)); }

/// Whether n (10 <= n < 2^64) passes every base 2 .. lastBase below n, as the
/// test in mode "All" defines it: no base divides n, and b^n mod n is b or 0.
bool PassesEveryBase(u64 n, u64 lastBase) {
  for (u64 b = 2; b <= lastBase && b < n; ++b) {
    if (n % b == 0) return false;
    const u64 r = PowMod(b, n, n);
    if (r != 0 && r != b) return false;
  }
  return true;
}

class FermatVerdictTest : public scantest::ScanFixture {
 protected:
  void SetUp() override {
    SamplingOff();
    form.cbCorvanic.setListIndex(1);  // "All"
  }
};

// Ranges without the Base 6 filter: multiples of 2 and 5 go before the
// test, every other number's verdict is the oracle's. A base count that ends
// at a prime base leaves that base the last word on the pseudoprimes to all
// smaller ones (341 = 11 * 31 passes base 2 and fails base 3), so a base
// wrongly taken as composite shows.
TEST_F(FermatVerdictTest, RangesMatchEveryBaseExponentiated) {
  form.ckBase6.setChecked(false);
  for (const int count : {2, 3, 4, 5, 7, 11, 13, 30}) {
    SCOPED_TRACE(std::to_string(count) + " bases");
    form.lsPrimes.clear();
    form.txBases.setText(std::to_string(count));
    Scan("10", "100000");
    std::vector<std::string> expected;
    for (u64 n = 10; n <= 100000; ++n) {
      if (n % 2 == 0 || n % 5 == 0) continue;
      if (PassesEveryBase(n, static_cast<u64>(count))) expected.push_back(std::to_string(n));
    }
    EXPECT_EQ(Numbers(form.lsPrimes), expected);
  }
}

// Single numbers: 873181 passes the bases 2 .. 6 and fails 7, 721801 passes
// 2 .. 10 and fails 11 (neither has a factor below 32); strong pseudoprimes
// to the prime bases 2 .. 7, 2 .. 11, 2 .. 13, 2 .. 17 and 2 .. 23, a
// Carmichael number, and primes near 10^9 and 2^64; with base counts that end
// before, at and after the base that unmasks each.
TEST_F(FermatVerdictTest, PseudoprimesToTheFirstBases) {
  const u64 numbers[] = {873181u,          721801u,          3215031751u,
                         2152302898747u,   3474749660383u,   341550071728321u,
                         3825123056546413051u, 9746347772161u, 1000000007u,
                         18446744073709551557u};
  const int counts[] = {6, 7, 10, 11, 12, 16, 22, 30, 60};
  for (const u64 n : numbers) {
    for (const int count : counts) {
      SCOPED_TRACE(std::to_string(n) + " with " + std::to_string(count) + " bases");
      form.lsPrimes.clear();
      form.lsComp.clear();
      form.txBases.setText(std::to_string(count));
      Scan(std::to_string(n), "");
      const bool prime = form.lsPrimes.listCount() == 1;
      ASSERT_EQ(prime || form.lsComp.listCount() == 1, true);
      EXPECT_EQ(prime, PassesEveryBase(n, static_cast<u64>(count)));
    }
  }
}

}  // namespace
