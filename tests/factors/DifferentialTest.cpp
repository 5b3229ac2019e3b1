// SPDX-License-Identifier: GPL-3.0-or-later
// The engine-backed AmIPrime, PrimeFactors, CompositeFactors and report line
// against the trial-division routines they replace (TrialDivisionReference):
// every verdict, table, final cofactor, status text and line must be the
// same.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "TrialDivisionReference.h"
#include "TrialFixture.h"
#include "factors/TrialDivision.h"
#include "factors/basFactors.h"
#include "platform/Controls.h"
#include "platform/Number.h"

namespace {

using factors::FactorRow;
using factors::TrialResult;
using platform::Number;

/// The reference's divisor search costs up to n / 2 remainders: compare
/// whole lines only where that stays small.
bool LineIsCheap(std::int64_t n, double largestFactor) {
  return n < 0 || n <= 2000000 || n >= 1000000000 || n / 2 - largestFactor <= 2000000;
}

class EngineMatchesTrialDivision : public testsupport::TrialFixture {
 protected:
  platform::ListBox lsPseudo{"lsPseudo", &form, {}};

  /// `wholeLine` compares the report line even where the reference's
  /// divisor search is slow.
  void ExpectSame(const Number& value, bool wholeLine = false) {
    SCOPED_TRACE(value.toText());
    // Verdict and the status box.
    txErr.setText("Status: Normal");
    const TrialResult verdict = factors::AmIPrime(context, value);
    const std::string verdictStatus = txErr.text();
    txErr.setText("Status: Normal");
    EXPECT_EQ(verdict, reference::AmIPrime(context, value));
    EXPECT_EQ(verdictStatus, txErr.text());

    // The factor table and the cofactor it leaves.
    Number n = value;
    Number expectedN = value;
    const std::vector<FactorRow> rows = factors::PrimeFactors(context, n);
    const std::vector<FactorRow> expected = reference::PrimeFactors(context, expectedN);
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].factor, expected[i].factor) << "row " << i;
      EXPECT_EQ(rows[i].multiplicity, expected[i].multiplicity) << "row " << i;
    }
    EXPECT_EQ(n, expectedN);

    // The whole line, composite part included, where the reference is fast.
    const double largest = rows.empty() ? 0 : rows.back().factor;
    if (!wholeLine && (!value.isWhole() ||
                       !LineIsCheap(static_cast<std::int64_t>(value.toDouble()), largest))) {
      return;
    }
    Number copy = value;
    const int before = lsPseudo.listCount();
    factors::FactorReport(context, copy, "1;", lsPseudo);
    const std::string line =
        lsPseudo.listCount() == before ? "<no row>" : lsPseudo.list(lsPseudo.listCount() - 1);
    EXPECT_EQ(line, reference::ReportLine(context, value, "1;"));
    EXPECT_TRUE(platform.messages.empty());
  }

  std::mt19937_64 random{static_cast<std::uint64_t>(
      ::testing::UnitTest::GetInstance()->random_seed())};
};

/// The primes below `limit`, by a sieve.
std::vector<std::int64_t> PrimesBelow(std::int64_t limit) {
  std::vector<bool> composite(static_cast<std::size_t>(limit), false);
  std::vector<std::int64_t> primes;
  for (std::int64_t i = 2; i < limit; ++i) {
    if (composite[static_cast<std::size_t>(i)]) continue;
    primes.push_back(i);
    for (std::int64_t j = i * i; j < limit; j += i) composite[static_cast<std::size_t>(j)] = true;
  }
  return primes;
}

TEST_F(EngineMatchesTrialDivision, EveryNumberUpToThreeThousandAndTheOddValues) {
  for (std::int64_t n = -3; n <= 3000; ++n) ExpectSame(Number(n));
  // The Part's own examples, fractions (no whole divisor) and whole values
  // written with a scale.
  for (std::int64_t n : {561, 1105, 1515, 45, 49}) ExpectSame(Number(n));
  for (double x : {0.5, 1.5, 3.75, 4.5, 10.5, 99.25, -0.5, -4.5}) ExpectSame(Number::FromDouble(x));
  ExpectSame(Number::FromParts(false, 5610, 1));
  ExpectSame(Number::FromParts(false, 100489000, 3));
}

TEST_F(EngineMatchesTrialDivision, RandomNumbersUpToTenToTheTwelve) {
  std::uniform_int_distribution<std::int64_t> upToTrillion(2, 1000000000000);
  std::uniform_int_distribution<std::int64_t> upToMillion(2, 1000000);
  for (int i = 0; i < 2000; ++i) ExpectSame(Number(upToTrillion(random)));
  for (int i = 0; i < 500; ++i) ExpectSame(Number(upToMillion(random)));
}

TEST_F(EngineMatchesTrialDivision, PrimePowersSquaresAndRepeatedLargestFactors) {
  const std::vector<std::int64_t> primes = PrimesBelow(1000000);
  // Prime powers up to 10^12, 5^12 among them.
  for (std::int64_t p : {2, 3, 5, 7, 11, 13, 31, 101, 997, 9973}) {
    for (std::int64_t power = p * p; power <= 1000000000000 / p; power *= p) {
      ExpectSame(Number(power));
    }
  }
  // Squares of primes and their neighbours, where the bound in doubles sits
  // exactly on the root or just beside it.
  std::uniform_int_distribution<std::size_t> pick(0, primes.size() - 1);
  for (int i = 0; i < 120; ++i) {
    const std::int64_t p = primes[pick(random)];
    for (std::int64_t n : {p * p - 1, p * p, p * p + 1}) ExpectSame(Number(n));
  }
  // A last cofactor equal to the divisor before it: m * p^2 with p above
  // every prime of m.
  for (std::int64_t m = 1; m <= 60; ++m) {
    for (std::int64_t p : {61, 1009, 65537, 999983}) {
      if (m * p * p <= 1000000000000) ExpectSame(Number(m * p * p));
    }
  }
}

TEST_F(EngineMatchesTrialDivision, NineAndTenCharacterBoundaries) {
  // 9 characters get a composite part, 10 never do: 2 * 499999993 (no
  // divisor above the largest prime), 4 * 25000009 (its double, found by a
  // candidate scan of 25 million), and the 10-character 4 * 250000013 and
  // 10^9 + 1 next to them.
  for (const std::int64_t n :
       std::vector<std::int64_t>{999999986, 100000036, 1000000052, 1000000001}) {
    ExpectSame(Number(n), true);
  }
}

TEST_F(EngineMatchesTrialDivision, AStandingStopGivesTheReferenceTable) {
  stopRequested = true;
  for (std::int64_t n : {2, 3, 4, 12, 561, 1009 * 1013, 1000000007}) ExpectSame(Number(n));
}

}  // namespace
