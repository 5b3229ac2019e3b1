// SPDX-License-Identifier: GPL-3.0-or-later
// Module2: the four conversions on known values, their errors, and round
// trips over the whole 27-digit range.

#include "bignum/Module2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "platform/NumberText.h"
#include "platform/RunError.h"

namespace {

using platform::Number;
using u128 = unsigned __int128;

// The engine takes googletest's run seed, so a failing random case comes up again when the run is
// repeated with the same seed.
std::mt19937_64 SeededEngine() {
  return std::mt19937_64(
      static_cast<std::uint64_t>(::testing::UnitTest::GetInstance()->random_seed()));
}

// A non-negative number with no decimal places: the last argument is the scale, so
// FromParts(false, 279, 1) is 27.9.
Number Whole(u128 v) { return Number::FromParts(false, v, 0); }

/// 10^k as a 128-bit integer.
u128 TenTo(int k) {
  // The result fits for k up to 38, since 2^128 is about 3.4 * 10^38; the tests here go no further
  // than 27. A k of zero or less gives 1.
  u128 v = 1;
  while (k-- > 0) v *= 10;
  return v;
}

// Passes only if the call throws a RunError of kind Overflow. Any other exception type is not
// caught here and fails the test by escaping from it.
void ExpectOverflow(auto&& call) {
  try {
    call();
    ADD_FAILURE() << "no error";
  } catch (const platform::RunError& e) {
    EXPECT_EQ(e.kind(), platform::ErrorKind::Overflow);
  }
}

TEST(NumberToHex8, EightDigitsAtLeast) {
  struct Case {
    double value;
    const char* expected;
  };
  // Negative values come out in 32-bit two's complement, so -1 is FFFFFFFF and -2^31 is 80000000.
  // 268435456 is 2^28, the first value that fills all eight digits without padding.
  const Case cases[] = {
      {2, "00000002"},           {255, "000000FF"},       {2147483647, "7FFFFFFF"},
      {0, "00000000"},           {268435456, "10000000"}, {-1, "FFFFFFFF"},
      {-2147483648.0, "80000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(bignum::NumberToHex8(c.value), c.expected);
  }
}

TEST(NumberToHex8, OutsideInt32Overflows) {
  // The first two values lie just one step outside the signed 32-bit range on either side.
  for (double v : {2147483648.0, -2147483649.0, std::nan(""),
                   std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(v);
    ExpectOverflow([&] { (void)bignum::NumberToHex8(v); });
  }
}

TEST(HexToNumber, SignedThirtyTwoBitValue) {
  struct Case {
    const char* text;
    double expected;
  };
  // Eight digits with the top bit set read as negative, so FFFFFFFF is -1. Reading stops at the
  // first character that is no hex digit, so "1G" is 1.
  const Case cases[] = {
      {"0", 0},          {"1C", 28},      {"FFFF", 65535}, {"7FFFFFFF", 2147483647},
      {"ff", 255},       {"FFFFFFFF", -1}, {"", 0},        {"1G", 1},
      {"000000001F", 31},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(bignum::HexToNumber(c.text), c.expected);
  }
  // This is 2^32, which needs nine significant digits; the ten digits of "000000001F" pass because
  // leading zeros do not count.
  ExpectOverflow([] { (void)bignum::HexToNumber("100000000"); });
}

// HexToNumber is the leading value of "&H" + text + "&"; the direct reading
// must agree with the general one on odd texts too.
TEST(HexToNumber, AgreesWithLeadingValue) {
  for (const char* text : {"1C", "1 C", " 7f", "1G2", "&", "-1", "80000000", "0000000000FF",
                           "A\tB", "x"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(bignum::HexToNumber(text),
              platform::LeadingValue(std::string("&H") + text + "&"));
  }
}

TEST(DecToHex, KnownValues) {
  struct Case {
    const char* name;
    Number value;
    const char* expected;
  };
  // Zero gives an empty text here, not a padded one as from NumberToHex8. Fractions go down to the
  // next whole number: 27.9 becomes 27 (1B), 0.9 becomes 0 (empty), and -27.1 becomes -28 (-1C).
  const Case cases[] = {
      {"two", 2, "2"},
      {"27", 27, "1B"},
      {"just above 2^31", Number(2147483659LL), "8000000B"},
      {"10^26", Whole(TenTo(26)), "52B7D2DCC80CD2E4000000"},
      {"10^27 - 1", Whole(TenTo(27) - 1), "33B2E3C9FD0803CE7FFFFFF"},
      {"zero is empty", 0, ""},
      {"2^96 - 1", Whole(Number::kMaxCoefficient), "FFFFFFFFFFFFFFFFFFFFFFFF"},
      {"fraction floors", Number::FromParts(false, 279, 1), "1B"},
      {"whole with a scale", Number::FromParts(false, 2700, 2), "1B"},
      {"below one", Number::FromParts(false, 9, 1), ""},
      {"negative whole", -27, "-1B"},
      {"negative fraction floors away from zero", Number::FromParts(true, 271, 1), "-1C"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bignum::DecToHex(c.value), c.expected);
  }
}

TEST(DecToHex, DoubleGoesThroughFifteenDigits) {
  EXPECT_EQ(bignum::DecToHex(2147483659.0), "8000000B");
  EXPECT_EQ(bignum::DecToHex(27.9), "1B");
  // 2^53 + 0 keeps only 15 significant digits: 9007199254740990.
  EXPECT_EQ(bignum::DecToHex(9007199254740992.0), "1FFFFFFFFFFFFE");
}

TEST(HexToDec, KnownValues) {
  struct Case {
    const char* text;
    Number expected;
  };
  // A character that is no hex digit keeps its place as a 0, so "1G" is 1 * 16 + 0 = 16, where
  // HexToNumber stops and gives 1.
  const Case cases[] = {
      {"8000000B", Number(2147483659LL)},
      {"&h1F", 31},
      {"&H1f", 31},
      {"33B2E3C9FD0803CE7FFFFFF", Whole(TenTo(27) - 1)},
      {"1G", 16},
      {"", 0},
      {"&h", 0},
      {"h1F", 31},  // no "&": the "h" is a digit 0
      {"&h&h1", 1},  // only one prefix comes off
      {"FFFFFFFFFFFFFFFFFFFFFFF", Whole((u128{1} << 92) - 1)},
      {"1\xC3\xA9", 16},  // a two-byte character is one digit 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto value = bignum::HexToDec(c.text);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, c.expected);
    EXPECT_EQ(value->toText(), c.expected.toText());
  }
}

TEST(HexToDec, MoreThan23DigitsGiveNoValue) {
  // The limit counts characters after the prefix, leading zeros included, so 24 zeros give no
  // value either. The last text below has 24 bytes but 23 characters, and is accepted.
  EXPECT_FALSE(bignum::HexToDec(std::string(24, '1')).has_value());
  EXPECT_FALSE(bignum::HexToDec("&h" + std::string(24, '0')).has_value());
  EXPECT_TRUE(bignum::HexToDec("&h" + std::string(23, 'F')).has_value());
  EXPECT_TRUE(bignum::HexToDec(std::string(22, '0') + "\xC3\xA9").has_value());
}

// DecToHex against the C library's hexadecimal formatting for values below
// 2^64, and both directions over random values up to 10^27 - 1.
TEST(HexConversions, RoundTripsUpTo27Digits) {
  auto rng = SeededEngine();
  const u128 limit = TenTo(27);
  for (int i = 0; i < 3000; ++i) {
    // Drawing the length first gives short numbers a fair share; a plain remainder by 10^27 would
    // nearly always have 25 digits or more.
    const int digits = 1 + static_cast<int>(rng() % 27);
    u128 v = ((u128{rng()} << 64) | rng()) % TenTo(digits);
    if (i == 0) v = limit - 1;
    if (i == 1) v = 1;
    SCOPED_TRACE(Whole(v).toText());
    const std::string hex = bignum::DecToHex(Whole(v));
    if ((v >> 64) == 0) {
      char buffer[24];
      std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(v));
      // snprintf writes "0" for zero, where DecToHex gives an empty text.
      EXPECT_EQ(hex, v == 0 ? "" : buffer);
    }
    // Zero survives the trip as well, since HexToDec reads the empty text as 0.
    const auto back = bignum::HexToDec(hex);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(*back, Whole(v));

    // Lower-case digits behind a "&h" prefix must lead to the same number, and so back to the
    // upper-case text without a prefix.
    std::string lower = hex;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto fromLower = bignum::HexToDec("&h" + lower);
    ASSERT_TRUE(fromLower.has_value());
    ASSERT_EQ(bignum::DecToHex(*fromLower), hex);
  }
}

}  // namespace
