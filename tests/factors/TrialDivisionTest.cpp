// SPDX-License-Identifier: GPL-3.0-or-later
#include "factors/TrialDivision.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "platform/Controls.h"
#include "platform/Number.h"
#include "platform/RunError.h"
#include "TrialFixture.h"

namespace {

using factors::AmIPrime;
using factors::ModOf;
using platform::ErrorKind;
using platform::Number;
using platform::RunError;
using U128 = unsigned __int128;

// 10^27 does not fit in 64 bits, so it is built from two factors that do, multiplied in 128 bits.
constexpr U128 kTen27 = static_cast<U128>(1000000000000000000ull) * 1000000000ull;

Number Whole(U128 value, bool negative = false) { return Number::FromParts(negative, value, 0); }

// --- ModOf ----------------------------------------------------------------

TEST(ModOf, WholeAndSignedOperands) {
  struct Case {
    const char* name;
    Number a;
    double b;
    double expected;
  };
  // The result takes the divisor's sign, as a - b * floor(a / b): -7 mod 3 is -7 + 9 = 2, and 7
  // mod -3 is 7 - 9 = -2. 27 nines are a multiple of 999 = 27 * 37, hence the 0.
  const Case cases[] = {
      {"27 nines mod 6", Whole(kTen27 - 1), 6, 3},
      {"27 nines mod 7", Whole(kTen27 - 1), 7, 5},
      {"27 nines mod 37", Whole(kTen27 - 1), 37, 0},
      {"negative dividend floors", Number(-7), 3, 2},
      {"negative dividend, exact multiple", Number(-9), 3, 0},
      {"negative divisor", Number(7), -3, -2},
      {"both negative", Number(-7), -3, -1},
      {"dividend below divisor", Number(5), 7, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The divisor goes in once as a double and once as a Number; both overloads must agree.
    EXPECT_EQ(ModOf(c.a, c.b), c.expected);
    EXPECT_EQ(ModOf(c.a, Number::FromDouble(c.b)), c.expected);
  }
}

TEST(ModOf, LargestWordOperands) {
  constexpr std::uint64_t kWordMax = (std::uint64_t{1} << 53) - 1;
  // Passed as a Number, the divisor keeps all 16 digits of 9007199254740991.
  EXPECT_EQ(ModOf(Whole(Number::kMaxCoefficient), Whole(kWordMax)),
            static_cast<double>(Number::kMaxCoefficient % kWordMax));
  // A double divisor converts to 15 significant digits first, so 2^53 - 1
  // divides as 9007199254740990.
  EXPECT_EQ(ModOf(Whole(Number::kMaxCoefficient), static_cast<double>(kWordMax)),
            static_cast<double>(Number::kMaxCoefficient % 9007199254740990u));
}

TEST(ModOf, FractionsAreExactDecimals) {
  // In doubles 10 mod 0.3 is 0.09999999999999945; in decimals it is 0.1.
  EXPECT_EQ(ModOf(Number(10), 0.3), 0.1);
  EXPECT_EQ(ModOf(Number::FromDouble(7.5), 2), 1.5);
  // floor(-7.5 / 2) is -4, so the result is -7.5 + 8 = 0.5.
  EXPECT_EQ(ModOf(Number::FromDouble(-7.5), 2), 0.5);
}

TEST(ModOf, DoubleDividend) {
  EXPECT_EQ(ModOf(8.0, Number(3)), 2);
  EXPECT_EQ(ModOf(-8.0, Number(3)), 1);
  // A dividend below the divisor comes back unchanged, even when the divisor is far beyond a
  // machine word.
  EXPECT_EQ(ModOf(2.0, Whole(kTen27 - 1)), 2);
}

TEST(ModOf, ZeroDivisorRaisesDivisionByZero) {
  for (int form = 0; form < 3; ++form) {
    SCOPED_TRACE(form);
    try {
      // One form for each pairing of operand types; the result is kept so that a missing error can
      // show what came back instead.
      double r = form == 0 ? ModOf(Number(5), 0.0)
                 : form == 1 ? ModOf(Number(5), Number(0))
                             : ModOf(5.0, Number(0));
      ADD_FAILURE() << "no error, result " << r;
    } catch (const RunError& error) {
      EXPECT_EQ(error.kind(), ErrorKind::DivisionByZero);
    }
  }
}

// Word-sized divisors go through the machine-word path, larger ones through
// Number division; both must agree with 128-bit integer arithmetic. On the
// Number path a negative dividend takes the product b * floor(a / b), one
// divisor beyond |a|; past 2^96 - 1 (only for dividends beyond the 27 digits
// of a range) that product overflows, as every Number result past it does.
TEST(ModOf, AgreesWithIntegerRemainderOnRandomOperands) {
  // The same seed repeats the same operands, which is what makes a failing round reproducible.
  std::mt19937_64 random(::testing::UnitTest::GetInstance()->random_seed());
  auto draw = [&](int bits) {
    U128 value = (static_cast<U128>(random()) << 64) | random();
    // Keeps the low `bits` bits, so the value may be shorter or zero. Shifting a 128-bit one by
    // 128 would be undefined, hence the separate case.
    return bits >= 128 ? value : value & ((U128{1} << bits) - 1);
  };
  for (int round = 0; round < 2000; ++round) {
    const U128 a = draw(1 + static_cast<int>(random() % 96));
    const bool aNegative = random() % 2 == 1;
    const bool wordDivisor = round % 2 == 0;
    U128 b = wordDivisor ? draw(1 + static_cast<int>(random() % 53))
                         : draw(54 + static_cast<int>(random() % 42));
    // A zero draw would raise DivisionByZero instead of testing a remainder.
    if (b == 0) b = 1;
    // The mask can leave a value below 2^53; adding 2^53 keeps this round's divisor out of the
    // word range.
    if (!wordDivisor && b < (U128{1} << 53)) b += U128{1} << 53;
    U128 expected = a % b;
    // The remainder of the magnitudes becomes the floored one: for -7 and 3, 7 % 3 = 1 turns into
    // 3 - 1 = 2. An exact multiple must stay 0, not become b.
    if (aNegative && expected != 0) expected = b - expected;
    SCOPED_TRACE(testing::Message() << "round " << round << ", a " << Whole(a, aNegative).toText()
                                    << ", b " << Whole(b).toText());
    // The magnitude of b * floor(a / b), one b more when a negative dividend does not divide
    // evenly: for -7 and 3 it is 3 * (2 + 1) = 9. It stays below 2^97, so the 128-bit arithmetic
    // here cannot wrap.
    const U128 floorProduct = b * (a / b + (aNegative && a % b != 0 ? 1 : 0));
    if (!wordDivisor && floorProduct > Number::kMaxCoefficient) {
      try {
        (void)ModOf(Whole(a, aNegative), Whole(b));
        ADD_FAILURE() << "no overflow";
      } catch (const RunError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::Overflow);
      }
      continue;
    }
    // The exact remainder can be wider than a double holds, so the expected value goes through
    // Number's own conversion to be rounded the same way.
    EXPECT_EQ(ModOf(Whole(a, aNegative), Whole(b)), Whole(expected).toDouble());
  }
}

// --- AmIPrime ---------------------------------------------------------------

using AmIPrimeTest = testsupport::TrialFixture;
using factors::TrialResult;

TEST_F(AmIPrimeTest, AnswersAsTryingEveryDivisorUpToTheRootWould) {
  struct Case {
    const char* name;
    Number pt;
    TrialResult expected;
  };
  // Held as U128 so that the products below, near 10^27 and 10^28, do not wrap at 64 bits.
  const U128 p13 = 9999999999971;  // 13-digit prime
  const U128 p14 = 99999999999973;
  // The rows sit around the bound: 3 has nothing to try, while 4 and 25 have a divisor exactly on
  // their root. 10.5 has divisors to try, but none leaves a zero remainder. The coefficient 1210
  // with scale 1 is 121 = 11 * 11, so a scale must not hide a divisor.
  const Case cases[] = {
      {"0: bound below 2", Number(0), TrialResult::NoDivisor},
      {"1", Number(1), TrialResult::NoDivisor},
      {"2", Number(2), TrialResult::NoDivisor},
      {"3", Number(3), TrialResult::NoDivisor},
      {"4 at the first divisor", Number(4), TrialResult::Divisor},
      {"25: the bound 5 is tried", Number(25), TrialResult::Divisor},
      {"49", Number(49), TrialResult::Divisor},
      {"10007 prime", Number(10007), TrialResult::NoDivisor},
      {"1009 * 1013", Number(1009 * 1013), TrialResult::Divisor},
      {"fraction above 4", Number::FromDouble(10.5), TrialResult::NoDivisor},
      {"whole with a scale", Number::FromParts(false, 1210, 1), TrialResult::Divisor},
      {"27-digit prime", Whole(kTen27 - 99), TrialResult::NoDivisor},
      {"27-digit semiprime", Whole(p13 * p14), TrialResult::Divisor},
      {"square of a 14-digit prime", Whole(p14 * p14), TrialResult::Divisor},
      {"largest coefficient", Whole(Number::kMaxCoefficient), TrialResult::Divisor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AmIPrime(context, c.pt), c.expected);
  }
  // The reference yields after each divisor that fails; this routine must reach the same verdicts
  // without yielding at all, and without touching the status box.
  EXPECT_EQ(platform.yields, 0u);
  EXPECT_EQ(txErr.text(), "Status: Normal");
}

TEST_F(AmIPrimeTest, StopAlreadyRequestedGivesUpWhereThereIsADivisorToTry) {
  stopRequested = true;
  // The stop wins over the answer: 4 would fail at its first divisor and 10007 would pass, yet
  // both are cut short. 10.5 has a root of about 3.24, so it too has a divisor to try.
  EXPECT_EQ(AmIPrime(context, Number(4)), TrialResult::CutShort);
  EXPECT_EQ(AmIPrime(context, Number(10007)), TrialResult::CutShort);
  EXPECT_EQ(AmIPrime(context, Number::FromDouble(10.5)), TrialResult::CutShort);
  // Below 4 the bound is below 2: nothing to try, nothing to cut short.
  EXPECT_EQ(AmIPrime(context, Number(3)), TrialResult::NoDivisor);
  // A stop is not an error, so nothing is reported.
  EXPECT_EQ(txErr.text(), "Status: Normal");
}

TEST_F(AmIPrimeTest, NegativeNumberReportsItsErrorAndIsCutShort) {
  // -0.5 shows that the sign alone decides, whatever the size or fraction.
  for (const Number& pt : {Number(-25), Number(-1), Number::FromDouble(-0.5)}) {
    SCOPED_TRACE(pt.toText());
    // Reset for each value, or the text left by the one before would satisfy the check below.
    txErr.setText("Status: Normal");
    EXPECT_EQ(AmIPrime(context, pt), TrialResult::CutShort);
    EXPECT_EQ(txErr.text(), "Error:\r\nInvalid procedure call or argument");
  }
}

}  // namespace
