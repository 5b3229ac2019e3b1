#include "factors/TrialDivision.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "platform/Controls.h"
#include "platform/Number.h"
#include "platform/RunError.h"
#include "support/FakePlatform.h"

namespace {

using factors::AmIPrime;
using factors::ModOf;
using platform::ErrorKind;
using platform::Number;
using platform::RunError;
using platform::SystemColor;
using U128 = unsigned __int128;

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
    EXPECT_EQ(ModOf(c.a, c.b), c.expected);
    EXPECT_EQ(ModOf(c.a, Number::FromDouble(c.b)), c.expected);
  }
}

TEST(ModOf, LargestWordOperands) {
  constexpr std::uint64_t kWordMax = (std::uint64_t{1} << 53) - 1;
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
  EXPECT_EQ(ModOf(Number::FromDouble(-7.5), 2), 0.5);
}

TEST(ModOf, DoubleDividend) {
  EXPECT_EQ(ModOf(8.0, Number(3)), 2);
  EXPECT_EQ(ModOf(-8.0, Number(3)), 1);
  EXPECT_EQ(ModOf(2.0, Whole(kTen27 - 1)), 2);
}

TEST(ModOf, ZeroDivisorRaisesDivisionByZero) {
  for (int form = 0; form < 3; ++form) {
    SCOPED_TRACE(form);
    try {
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
  std::mt19937_64 random(::testing::UnitTest::GetInstance()->random_seed());
  auto draw = [&](int bits) {
    U128 value = (static_cast<U128>(random()) << 64) | random();
    return bits >= 128 ? value : value & ((U128{1} << bits) - 1);
  };
  for (int round = 0; round < 2000; ++round) {
    const U128 a = draw(1 + static_cast<int>(random() % 96));
    const bool aNegative = random() % 2 == 1;
    const bool wordDivisor = round % 2 == 0;
    U128 b = wordDivisor ? draw(1 + static_cast<int>(random() % 53))
                         : draw(54 + static_cast<int>(random() % 42));
    if (b == 0) b = 1;
    if (!wordDivisor && b < (U128{1} << 53)) b += U128{1} << 53;
    U128 expected = a % b;
    if (aNegative && expected != 0) expected = b - expected;
    SCOPED_TRACE(testing::Message() << "round " << round << ", a " << Whole(a, aNegative).toText()
                                    << ", b " << Whole(b).toText());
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
    EXPECT_EQ(ModOf(Whole(a, aNegative), Whole(b)), Whole(expected).toDouble());
  }
}

// --- AmIPrime ---------------------------------------------------------------

class AmIPrimeTest : public ::testing::Test {
 protected:
  testsupport::FakePlatform platform;
  platform::Form form{"F", "CorvanicTest", {}};
  platform::TextBox txErr{"txErr", &form, {}, "Status: Normal"};
  bool stopRequested = false;
  factors::TrialDivisionContext context{platform, stopRequested, txErr};

  void SetUp() override {
    txErr.setForeColor(SystemColor::ApplicationWorkspace);
    txErr.setBackColor(SystemColor::ButtonFace);
  }
  void ExpectStatusUntouched() {
    EXPECT_EQ(txErr.text(), "Status: Normal");
    EXPECT_EQ(txErr.foreColor(), SystemColor::ApplicationWorkspace);
  }
};

TEST_F(AmIPrimeTest, TriesEveryDivisorUpToTheRoot) {
  struct Case {
    std::int64_t pt;
    bool expected;
    std::uint64_t yields;  // one per divisor tried without success
  };
  const Case cases[] = {
      {0, true, 0},  {1, true, 0},   {2, true, 0},      {3, true, 0},
      {4, false, 0},  // divides at the first divisor, before any yield
      {25, false, 3},  // 2, 3, 4 fail; the bound 5 itself is tried
      {49, false, 5},
      {10007, true, 99},  // prime: 2 .. 100
      {1009 * 1013, false, 1007},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pt);
    platform.yields = 0;
    bool conclusive = false;
    EXPECT_EQ(AmIPrime(context, Number(c.pt), &conclusive), c.expected);
    EXPECT_TRUE(conclusive);
    EXPECT_EQ(platform.yields, c.yields);
  }
  ExpectStatusUntouched();
}

TEST_F(AmIPrimeTest, StopAlreadyRequestedGivesUpBeforeDividing) {
  stopRequested = true;
  bool conclusive = true;
  EXPECT_TRUE(AmIPrime(context, Number(4), &conclusive));
  EXPECT_FALSE(conclusive);
  EXPECT_EQ(platform.yields, 0u);
  ExpectStatusUntouched();
}

TEST_F(AmIPrimeTest, StopDuringAYieldSkipsTheNextDivisor) {
  // 7 * 1000003: the stop arrives in the yield after divisor 6, so 7 (which
  // would prove it composite) is never tried.
  platform.at(5, [&] { stopRequested = true; });
  bool conclusive = true;
  EXPECT_TRUE(AmIPrime(context, Number(7000021), &conclusive));
  EXPECT_FALSE(conclusive);
  EXPECT_EQ(platform.yields, 5u);
  ExpectStatusUntouched();
}

TEST_F(AmIPrimeTest, ErrorIsShownInTheStatusBoxAndGivesTrue) {
  struct Case {
    const char* name;
    Number pt;
    std::function<void()> atFirstYield;
    std::string text;
  };
  const Case cases[] = {
      {"square root of a negative number", Number(-25), nullptr,
       "Error:\r\nInvalid procedure call or argument"},
      {"error raised inside the yield", Number(1009 * 1013),
       [] { throw RunError(ErrorKind::Overflow, " Overflow "); }, "Error:\r\n Overflow "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    txErr.setText("Status: Normal");
    if (c.atFirstYield) platform.at(platform.yields + 1, c.atFirstYield);
    bool conclusive = true;
    EXPECT_TRUE(AmIPrime(context, c.pt, &conclusive));
    EXPECT_FALSE(conclusive);
    EXPECT_EQ(txErr.text(), c.text);
    EXPECT_EQ(txErr.foreColor(), SystemColor::ButtonText);
    EXPECT_EQ(txErr.backColor(), SystemColor::Window);
  }
}

}  // namespace
