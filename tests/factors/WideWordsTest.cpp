// SPDX-License-Identifier: GPL-3.0-or-later
#include "factors/WideWords.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "factors/Factorisation.h"
#include "factors/HardCofactors.h"

namespace {

using factors::wide::u128;

u128 Parse(const char* digits) {
  u128 value = 0;
  for (const char* c = digits; *c != '\0'; ++c) value = value * 10 + static_cast<unsigned>(*c - '0');
  return value;
}

u128 NextPrime(u128 n) {
  n |= 1;
  while (!factors::LibraryIsPrime(n)) n += 2;
  return n;
}

// The two-word tests against the library's proof: random odd numbers and
// primes from 2^64 to 2^96, squares of primes (which the Lucas part must
// not be given), composites that pass the strong test to base 2 and
// Carmichael-shaped products. Below the thirteen-base limit the strong test
// to those bases must give the proof's answer as well.
TEST(WideWords, PrimalityAgreesWithTheLibraryProof) {
  std::mt19937_64 random(::testing::UnitTest::GetInstance()->random_seed());
  auto wide = [&](int bits) {
    const u128 top = u128{1} << (bits - 1);
    return (top | (u128{random()} << 64 | random()) % top) | 1;
  };
  std::vector<u128> values = {
      Parse("147574056656752341661"),  // strong pseudoprimes to base 2: p (2p - 1)
      Parse("147574247971905036253"),
      Parse("18446749994322444217"),  // p (4p - 3)
      Parse("18446772603040845997"),
      Parse("3317044064679887385961981"),  // the limit itself: a strong pseudoprime to 2 .. 37
  };
  for (int i = 0; i < 400; ++i) values.push_back(wide(65 + static_cast<int>(random() % 32)));
  for (int i = 0; i < 60; ++i) {
    const u128 p = NextPrime(wide(65 + static_cast<int>(random() % 32)));
    values.push_back(p);
    const u128 q = NextPrime(wide(33 + static_cast<int>(random() % 15)));
    values.push_back(q * q);
  }
  for (const testsupport::HardCofactor& c : testsupport::kHardCofactors) values.push_back(Parse(c.digits));
  for (const u128 n : values) {
    SCOPED_TRACE(static_cast<double>(n));
    const bool prime = factors::LibraryIsPrime(n);
    EXPECT_EQ(factors::wide::IsProbablePrime(n), prime);
    if (n < factors::wide::kThirteenBaseLimit) {
      EXPECT_EQ(factors::wide::IsPrimeBelowThirteenBaseLimit(n), prime);
    }
    EXPECT_EQ(factors::IsPrime(n), prime);
  }
}

// A short walk finds a small factor beside a large prime; whatever it
// returns is a proper divisor, and on a balanced product with too few steps
// it gives up with 0 rather than walk on.
TEST(WideWords, RhoReturnsAProperDivisorOrGivesUp) {
  const u128 large = NextPrime(u128{1} << 75);
  for (const u128 small : {u128{1009}, u128{65537}, u128{1048583}}) {
    const u128 n = small * large;
    const u128 d = factors::wide::RhoDivisor(n, 8192);
    ASSERT_NE(d, 0u);
    EXPECT_TRUE(d == small || d == large) << static_cast<double>(d);
  }
  const u128 balanced = NextPrime(u128{1} << 47) * NextPrime(u128{3} << 46);
  const u128 d = factors::wide::RhoDivisor(balanced, 256);
  EXPECT_TRUE(d == 0 || (d > 1 && d < balanced && balanced % d == 0));
}

}  // namespace
