// SPDX-License-Identifier: GPL-3.0-or-later
// Number: exact arithmetic at the edges of the 96-bit coefficient and the
// 28-digit scale, checked against values computed independently (exact
// rational arithmetic) and against unsigned __int128 for whole values.

#include "platform/Number.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "platform/NumberText.h"
#include "platform/RunError.h"

namespace platform {
namespace {

using U128 = unsigned __int128;

// Format given to each text that N reads, so a comma inside an operand is a group separator and
// not a decimal point: "1,000.000" further down is one thousand.
const NumberFormat kPlain;  // "." decimal, "," group

// Operands come in through the parser, so a wrong digit in a result can stem from ParseNumber as
// well as from the operator under test. A text that does not parse raises a RunError here, before
// the operation runs.
Number N(const char* text) { return ParseNumber(text, kPlain); }

const char* const kMaxText = "79228162514264337593543950335";  // 2^96 - 1

// Writes a 128-bit value in decimal without going through Number, so that toText can be compared
// with digits formed another way. Standard to_string has no overload for this type.
std::string Text(U128 v) {
  // The loop below does not run for zero and would leave an empty text.
  if (v == 0) return "0";
  std::string s;
  while (v != 0) {
    // The remainder yields the lowest digit first, so digits go in at the front: 120 gives "0",
    // then "20", then "120".
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  }
  return s;
}

enum class Op { Add, Sub, Mul, Div };

struct ArithCase {
  const char* name;
  const char* a;
  Op op;
  const char* b;
  const char* result;  // nullptr: expect the error
  // Read only when result is nullptr. Rows that leave it out expect Overflow; the two rows with a
  // zero divisor name DivisionByZero instead.
  ErrorKind error = ErrorKind::Overflow;
};

// Turns the operation in a table row into the matching operator, so that one loop can run sums,
// differences, products and quotients alike.
Number Apply(const Number& a, Op op, const Number& b) {
  switch (op) {
    case Op::Add: return a + b;
    case Op::Sub: return a - b;
    case Op::Mul: return a * b;
    case Op::Div: return a / b;
  }
  // Reached only if op holds none of the four enumerators; it gives the function a value on that
  // path too.
  return {};
}

// Rows sit in pairs on both sides of a limit. 2^48 times 2^48 is 2^96, one above the largest
// coefficient, while 2^48 times 2^48 - 1 still fits. A tie goes to the even neighbour: the maximum
// is odd, so adding 0.5 rounds up to 2^96 and overflows, whereas the even value one below it stays
// as it was.
TEST(Number, ArithmeticAtTheLimits) {
  const ArithCase cases[] = {
      {"max minus one", kMaxText, Op::Sub, "1", "79228162514264337593543950334"},
      {"max plus one overflows", kMaxText, Op::Add, "1", nullptr},
      {"negative max minus one overflows", "-79228162514264337593543950335", Op::Sub, "1", nullptr},
      {"max minus max", kMaxText, Op::Sub, kMaxText, "0"},
      {"27 nines plus one", "999999999999999999999999999", Op::Add, "1", "1000000000000000000000000000"},
      {"10^27 minus one", "1000000000000000000000000000", Op::Sub, "1", "999999999999999999999999999"},
      {"sign change through zero", "5", Op::Sub, "12", "-7"},
      {"2^48 squared overflows", "281474976710656", Op::Mul, "281474976710656", nullptr},
      {"2^48 times 2^48 - 1 fits", "281474976710656", Op::Mul, "281474976710655",
       "79228162514264056118567239680"},
      {"wide times small overflows", "39614081257132168796771975168", Op::Mul, "2", nullptr},
      {"wide times small fits", "39614081257132168796771975167", Op::Mul, "2",
       "79228162514264337593543950334"},
      {"10^14 squared", "100000000000000", Op::Mul, "100000000000000", "10000000000000000000000000000"},
      {"exact fractional product", "12345678901234.5678", Op::Mul, "98765.4321", "1219326311248285312.22374638"},
      {"product rounded to scale 28", "0.1234567890123456789012345678", Op::Mul,
       "0.1234567890123456789012345678", "0.0152415787532388367504953515"},
      {"sum of scales 0 and 28", "1", Op::Add, "0.0000000000000000000000000001",
       "1.0000000000000000000000000001"},
      {"sum needing 30 digits rounds", "10", Op::Add, "0.0000000000000000000000000001", "10"},
      {"whole plus half ties to even (down)", "79228162514264337593543950334", Op::Add, "0.5",
       "79228162514264337593543950334"},
      {"whole plus half ties to even (up) overflows", kMaxText, Op::Add, "0.5", nullptr},
      {"tiny product rounds to zero", "0.00000000000001", Op::Mul, "0.000000000000001", "0"},
      {"one third", "1", Op::Div, "3", "0.3333333333333333333333333333"},
      {"two thirds", "2", Op::Div, "3", "0.6666666666666666666666666667"},
      {"27 nines by seven", "999999999999999999999999999", Op::Div, "7", "142857142857142857142857142.71"},
      {"one seventh", "1", Op::Div, "7", "0.1428571428571428571428571429"},
      {"hundred sevenths", "100", Op::Div, "7", "14.285714285714285714285714286"},
      {"half at the last place ties to even (up)", kMaxText, Op::Div, "2",
       "39614081257132168796771975168"},
      {"half at the last place ties to even (down)", "79228162514264337593543950333", Op::Div, "2",
       "39614081257132168796771975166"},
      {"max by three", kMaxText, Op::Div, "3", "26409387504754779197847983445"},
      {"five by three tenths", "5", Op::Div, "0.3", "16.666666666666666666666666667"},
      {"exact quotient", "1", Op::Div, "4", "0.25"},
      {"quotient shifts left", "1", Op::Div, "0.001", "1000"},
      {"negative quotient", "-7", Op::Div, "2", "-3.5"},
      {"max by half overflows", kMaxText, Op::Div, "0.5", nullptr},
      {"quotient below the last place", "1", Op::Div, kMaxText, "0"},
      {"max by max minus one", kMaxText, Op::Div, "79228162514264337593543950334", "1"},
      {"by zero", "1", Op::Div, "0", nullptr, ErrorKind::DivisionByZero},
      {"zero by zero", "0", Op::Div, "0.00", nullptr, ErrorKind::DivisionByZero},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Parsed outside the try block, so a RunError from a mistyped operand fails the test and
    // cannot pass for the error the row expects.
    const Number a = N(c.a), b = N(c.b);
    if (c.result == nullptr) {
      try {
        (void)Apply(a, c.op, b);
        // Not fatal: the remaining rows still run after a missing error.
        ADD_FAILURE() << "no error";
      } catch (const RunError& e) {
        EXPECT_EQ(e.kind(), c.error);
      }
    } else {
      // Compares texts, which leave out trailing zeros, so this table says nothing about the scale
      // of a result. ResultsTakeTheSmallestScale looks at that.
      EXPECT_EQ(Apply(a, c.op, b).toText(), c.result);
    }
  }
}

// The big operand has 27 digits and needs 90 bits, more than the 53 of a double. Exact last digits
// therefore show that the int or double is turned into a Number, and not the Number into a double.
TEST(Number, MixedOperandsConvertExactly) {
  const Number big = N("999999999999999999999999999");
  EXPECT_EQ((big + 1).toText(), "1000000000000000000000000000");
  EXPECT_EQ((big - 2.0).toText(), "999999999999999999999999997");
  // The double nearest to 0.1 lies slightly above one tenth. The result ends in exactly .9 only
  // because the double enters as the short decimal 0.1.
  EXPECT_EQ((big * 0.1).toText(), "99999999999999999999999999.9");
  // Here the built-in type is the left operand, which needs a conversion on that side as well.
  EXPECT_EQ((3 - N("0.5")).toText(), "2.5");
  EXPECT_TRUE(N("12") == 12);
  EXPECT_TRUE(N("12.000") == 12);
}

// Equal values may carry different scales or a sign on zero, so comparing the stored parts one by
// one would go wrong. The pairs below differ in scale, in sign or only in the last digit.
TEST(Number, ComparisonIsByValue) {
  EXPECT_EQ(N("1.50"), N("1.5"));
  EXPECT_EQ(-Number(0), Number(0));
  // A minus sign on a zero coefficient with scale 5 must still compare equal to plain zero.
  EXPECT_EQ(Number::FromParts(true, 0, 5), Number(0));
  EXPECT_LT(N("-0.0000000000000000000000000001"), Number(0));
  EXPECT_LT(N("-2"), N("-1.9999999999999999999999999999"));
  EXPECT_LT(N("7.9228162514264337593543950334"), N("7.9228162514264337593543950335"));
  // Both sides have the same coefficient and differ only in scale, 0 against 1. Bringing the left
  // side to scale 1 would take ten times the largest coefficient, so the comparison has to cope
  // with more than 96 bits.
  EXPECT_GT(N(kMaxText), N("7922816251426433759354395033.5"));
  EXPECT_LT(N("999999999999999999999999999"), N("1000000000000000000000000000"));
}

TEST(Number, FloorRoundsTowardMinusInfinity) {
  const struct {
    const char* value;
    const char* floor;
  } cases[] = {
      {"2.5", "2"},
      {"-2.5", "-3"},
      {"-3", "-3"},
      {"-3.000", "-3"},
      {"0.9999999999999999999999999999", "0"},
      {"-0.0000000000000000000000000001", "-1"},
      {"7922816251426433759354395033.5", "7922816251426433759354395033"},
      {"-7922816251426433759354395033.5", "-7922816251426433759354395034"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const Number f = Floor(N(c.value));
    EXPECT_EQ(f.toText(), c.floor);
    // Checked apart from the text, which would read the same for 3 at scale 0 and 3.000 at scale
    // 3.
    EXPECT_EQ(f.scale(), 0);
  }
}

// A double is taken at 15 significant digits, with halves away from zero, unlike the ties to even
// of the operators. 1e15 + 6 has 16 digits, so its final 6 rounds up into the tens and gives
// ...010. For small values the 28 decimals are the tighter limit: 1.23456789012345e-20 keeps just
// nine digits.
TEST(Number, FromDoubleKeepsFifteenDigits) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {999999999999999.0, "999999999999999"},  // 10^15 - 1
      {1e15, "1000000000000000"},
      {1e15 + 1, "1000000000000000"},
      {1e15 + 6, "1000000000000010"},
      {123456789012345.5, "123456789012346"},  // an exact tie: away from zero
      {123456789012344.5, "123456789012345"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {1.23456789012345e-20, "0.0000000000000000000123456789"},  // scale 28 caps it
      {6e-29, "0.0000000000000000000000000001"},
      {4e-29, "0"},
      {1e-300, "0"},
      {-0.0, "0"},
      {7.9e28, "79000000000000000000000000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Number::FromDouble(c.value).toText(), c.text);
  }
  EXPECT_EQ(Number::FromDouble(0.1).scale(), 1);
  EXPECT_EQ(Number::FromDouble(0.1), N("0.1"));
  // NaN and the infinities have no decimal value, and 7.93e28 lies just above the largest
  // coefficient of about 7.923e28, where the 7.9e28 in the table still fits. They share one error
  // kind, Overflow.
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity(), 7.93e28, -1e29}) {
    SCOPED_TRACE(bad);
    try {
      (void)Number::FromDouble(bad);
      ADD_FAILURE() << "no error";
    } catch (const RunError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::Overflow);
    }
  }
}

// Each decimal must go to the nearest double in a single rounding.
TEST(Number, ToDoubleIsCorrectlyRounded) {
  EXPECT_EQ(N("0.1").toDouble(), 0.1);
  EXPECT_EQ(N("-999999999999999").toDouble(), -999999999999999.0);
  EXPECT_EQ(N(kMaxText).toDouble(), 79228162514264337593543950335.0);
  EXPECT_EQ(N("0.3333333333333333333333333333").toDouble(), 1.0 / 3);
  // Either side of the midpoint between 1 and the next double, 1 + 2^-53.
  EXPECT_EQ(N("1.0000000000000001110223024625").toDouble(), 1.0);
  // The midpoint is 1.00000000000000011102230246251565..., so the two texts differ only in the
  // 28th decimal yet belong to different doubles. Rounding to fewer digits first would lose that
  // difference.
  EXPECT_EQ(N("1.0000000000000001110223024626").toDouble(), std::nextafter(1.0, 2.0));
  EXPECT_EQ(N("9007199254740993").toDouble(), 9007199254740992.0);  // 2^53 + 1: ties to even
  EXPECT_EQ(N("0.0000000000000000000000000001").toDouble(), 1e-28);
}

// The expected doubles are literals, so the compiler's own reading of the same decimal is the
// yardstick. Around 2^52 neighbouring doubles are 1 apart, which makes a fraction of .5 an exact
// tie and lets .4999999999 or .5000000001 decide the direction.
TEST(Number, ToDoubleOfScaledValuesRoundsAsTheirTextReads) {
  // Beyond 53 bits or scale 22 the value is converted from its coefficient
  // and scale alone: each of these must give the double its text reads as.
  const struct {
    const char* text;
    double expected;
  } cases[] = {
      {"4503599627370496.5", 4503599627370496.0},  // 2^52 + 1/2: ties to even, down
      {"4503599627370497.5", 4503599627370498.0},  // ties to even, up
      {"4503599627370497.4999999999", 4503599627370497.0},
      {"-4503599627370497.5000000001", -4503599627370498.0},
      {"123456789012345678901234.567", 123456789012345678901234.567},
      {"999999999999999999999999999.9", 1e27},
      {"7.9228162514264337593543950335", 7.9228162514264337593543950335},
      {"0.0000000000000000000000000001", 1e-28},
      {"0.0000000000000000000000000003", 3e-28},
      {"-0.0000000000000000000000000007", -7e-28},
      {"0.1000000000000000000000000000", 0.1},
      {"12.5000000000000000000000000000", 12.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(N(c.text).toDouble(), c.expected);
  }
}

TEST(Number, ToDoubleAgreesWithReadingItsText) {
  // A fixed seed draws the same values in each run, so a failure can be repeated.
  std::mt19937_64 rng(23);
  const auto textDouble = [](const Number& n) {
    const std::string text = n.toText();
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
  };
  // Coefficients of every bit length, every scale, both signs; 27-digit
  // whole values and their fractions among them.
  for (int i = 0; i < 200000; ++i) {
    const int bits = 1 + static_cast<int>(rng() % 96);
    U128 c = (U128{rng()} << 64 | rng()) & ((U128{1} << bits) - 1);
    // Setting the top bit fixes the length: with bits = 4 the mask leaves 0 to 15 and this line
    // makes it 8 to 15. It also keeps the coefficient from being zero.
    c |= U128{1} << (bits - 1);
    const int scale = static_cast<int>(rng() % 29);
    const Number n = Number::FromParts((rng() & 1) != 0, c, scale);
    // Fatal on purpose in so long a loop: the first mismatch ends the test and prints its value.
    ASSERT_EQ(n.toDouble(), textDouble(n)) << n.toText();
  }
  // Exact midpoints between two neighbouring doubles, (2m + 1) / 2^k with a
  // 53-bit m, written with k decimals, and the values one last digit either
  // side: round half to even must hold where the decimal is exact.
  for (int i = 0; i < 100000; ++i) {
    const int k = 1 + static_cast<int>(rng() % 17);
    // Bit 52 is set and the 52 bits below are random, so m has exactly 53 bits, the full precision
    // of a double.
    const U128 m = (U128{1} << 52) | (rng() & ((std::uint64_t{1} << 52) - 1));
    // An odd number of 54 bits lies halfway between 2m and 2m + 2, which are neighbouring doubles.
    U128 c = 2 * m + 1;
    // Dividing by 2^k equals multiplying by 5^k and dividing by 10^k, so c becomes the coefficient
    // for scale k. With k at most 17 it stays below 2^54 * 5^17, about 1.4e28, and fits 96 bits.
    for (int j = 0; j < k; ++j) c *= 5;
    for (const U128 near : {c - 1, c, c + 1}) {
      const Number n = Number::FromParts(false, near, k);
      ASSERT_EQ(n.toDouble(), textDouble(n)) << n.toText();
    }
  }
}

// The listed texts are already in the form toText writes, without trailing zeros, group separators
// or a plus sign. Adding one that is not would fail the first comparison although its value is
// read correctly.
TEST(Number, TextRoundTrips) {
  const char* const texts[] = {
      "0", "1", "-1", kMaxText, "-79228162514264337593543950335", "999999999999999999999999999",
      "7.9228162514264337593543950335", "0.0000000000000000000000000001",
      "-0.0000000000000000000000000001", "-123.45", "10000000000000000000", "18446744073709551616",
      "1234567890123456789.0123456789",
  };
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    const Number n = N(t);
    EXPECT_EQ(n.toText(), t);
    EXPECT_EQ(N(n.toText().c_str()), n);
  }
  // Trailing zeros and the sign of zero are not written.
  EXPECT_EQ(N("1.2300").toText(), "1.23");
  EXPECT_EQ(N("-0.000").toText(), "0");
  EXPECT_EQ(Number::FromParts(true, 0, 3).toText(), "0");
  // The coefficient has one digit but scale 28, so the writer has to put 27 zeros between the
  // point and the 5.
  EXPECT_EQ(Number::FromParts(false, 5, 28).toText(), "0.0000000000000000000000000005");
}

TEST(Number, ResultsTakeTheSmallestScale) {
  // Whole results stay at scale 0, where the scan's fast paths run.
  EXPECT_EQ((Number(6) / 3).scale(), 0);
  // 1.5 times 2 is held as 30 with scale 1. The product is not reduced, although the quotients
  // around it are, and its text would still be "3".
  EXPECT_EQ((N("1.5") * 2).scale(), 1);  // products keep the sum of the scales
  EXPECT_EQ((Number(1) / 4).scale(), 2);
  EXPECT_EQ(N("12").scale(), 0);
  // The exponent is worked into the coefficient, giving 1000 at scale 0.
  EXPECT_EQ(N("1E+3").scale(), 0);
  EXPECT_EQ(N("1.2300").scale(), 2);
  EXPECT_EQ(N("1,000.000").scale(), 0);
  EXPECT_EQ(Number::FromDouble(1e15 + 6).scale(), 0);
  EXPECT_EQ(Number::FromDouble(2.50).scale(), 1);
  EXPECT_TRUE(N("3.000").isWhole());
  EXPECT_FALSE(N("3.001").isWhole());
}

TEST(Number, FromPartsChecksItsParts) {
  EXPECT_EQ(Number::FromParts(true, 12345, 2).toText(), "-123.45");
  // One above the largest coefficient, then a scale just beyond each end of 0 to 28. The ones are
  // written as U128 because a braced list needs a single element type.
  for (auto [c, s] : {std::pair{Number::kMaxCoefficient + 1, 0}, std::pair{U128{1}, 29}, std::pair{U128{1}, -1}}) {
    try {
      (void)Number::FromParts(false, c, s);
      ADD_FAILURE() << "no error for scale " << s;
    } catch (const RunError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::Overflow);
    }
  }
}

TEST(Number, WholeValuesAgreeWithInt128) {
  // gtest's seed is 0 unless tests are shuffled, so ordinary runs draw the same pairs and shuffled
  // runs vary them.
  std::mt19937_64 rng(static_cast<std::uint64_t>(::testing::UnitTest::GetInstance()->random_seed()));
  auto randomWhole = [&rng]() -> U128 {
    // Mix magnitudes: small, word-sized and full 96-bit values.
    const int bits = static_cast<int>(rng() % 97);
    U128 v = (U128{rng()} << 64) | rng();
    // Zero bits is a case of its own, since shifting a 128-bit value by 128 is undefined.
    v &= bits == 0 ? 0 : (~U128{0} >> (128 - bits));
    return v;
  };
  const U128 max = Number::kMaxCoefficient;
  // Built from two factors because C++ has no 128-bit literals. The cast comes first, or the
  // product would wrap in 64 bits.
  const U128 ten27 = static_cast<U128>(1000000000000000000ull) * 1000000000ull;
  for (int i = 0; i < 20000; ++i) {
    const U128 x = randomWhole(), y = randomWhole();
    const Number a = Number::FromParts(false, x, 0), b = Number::FromParts(false, y, 0);
    SCOPED_TRACE(Text(x) + " and " + Text(y));
    ASSERT_EQ(a < b, x < y);
    ASSERT_EQ(a == b, x == y);
    ASSERT_EQ((-a < -b), x > y);
    // Both values are below 2^96, so this sum cannot wrap in 128 bits.
    if (x + y <= max) {
      const Number s = a + b;
      ASSERT_EQ(s.coefficient(), x + y);
      ASSERT_EQ(s - b, a);
    } else {
      EXPECT_THROW((void)(a + b), RunError);
    }
    // The difference of two non-negative values fits whichever is larger; equal values give a zero
    // that is not negative.
    ASSERT_EQ((a - b).isNegative(), x < y);
    // Whether the product fits is decided by division, because x * y may need up to 192 bits and
    // would wrap. Testing y == 0 first avoids dividing by zero.
    const std::optional<U128> product = (y == 0 || x <= max / y) ? std::optional<U128>(x * y) : std::nullopt;
    if (product) {
      const Number p = a * b;
      ASSERT_EQ(p.coefficient(), *product);
      ASSERT_EQ(p.scale(), 0);
      if (y != 0) {
        ASSERT_EQ(p / b, a);
      }
    } else {
      EXPECT_THROW((void)(a * b), RunError);
    }
    // The remainder the scan takes through the public operations.
    if (y != 0 && x < ten27) {
      // Works only if the rounded quotient does not reach the next whole number. Below 10^27
      // enough decimals remain for that. For larger values they may not: the maximum divided by 2
      // rounds from ...167.5 to ...168, and the remainder would come out as -1.
      const Number r = a - b * Floor(a / b);
      ASSERT_EQ(r.coefficient(), x % y);
      ASSERT_FALSE(r.isNegative());
    }
    ASSERT_EQ(a.toText(), Text(x));
  }
}

}  // namespace
}  // namespace platform
