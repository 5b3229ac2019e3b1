// SPDX-License-Identifier: GPL-3.0-or-later
// Number texts: the readers and writers the window uses, each as a table of
// the awkward texts, with the user's number format pinned per case.

#include "platform/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "platform/RunError.h"

namespace platform {
namespace {

const NumberFormat kPlain;                  // "1,234.5"
// The two marks of kPlain swapped: "1.500" is fifteen hundred here and one and a half there.
const NumberFormat kGerman{",", "."};       // "1.234,5"
// The separator takes two bytes in UTF-8, so it has to be matched as a whole; a table row below
// ends after its first byte and must be refused.
const NumberFormat kSpaced{".", "\xC2\xA0"};  // "1 234.5" with a no-break space

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/// The kind of error a call raises, or nullopt when it returns.
template <typename F>
std::optional<ErrorKind> ErrorOf(F&& f) {
  // Only a RunError is turned into a value; another exception passes through and fails the test.
  // Since nullopt equals no ErrorKind, a call that returns normally also fails a comparison with
  // an expected kind.
  try {
    f();
  } catch (const RunError& e) {
    return e.kind();
  }
  return std::nullopt;
}

struct ParseCase {
  const char* text;
  // Points to one of the constants above, so each row chooses its own separators.
  const NumberFormat* format;
  const char* value;  // nullptr: expect `error`
  // Used only when value is nullptr. Most failing rows are not numbers at all, so just the rows
  // that are too large name Overflow.
  ErrorKind error = ErrorKind::TypeMismatch;
};

TEST(ParseNumber, GrammarValuesAndErrors) {
  // These two strings must outlive the table, whose rows keep pointers into them. Five thousand
  // leading zeros must not count towards the digit limit, so the first reads as 1, while the
  // second is far below the 28th decimal and reads as 0.
  const std::string manyZeros = std::string(5000, '0') + "1";
  const std::string longFraction = "0." + std::string(5000, '0') + "1";
  // Rounding looks at the digits beyond the limit together: a lone 5 after ...678 is a tie and
  // stays at the even 8, but 500001 there lifts it to 9. 7.92281625142643375935439503355 would end
  // in 336 at 28 decimals, one above the largest coefficient, so it is held with 27 decimals and
  // ends in 034.
  const ParseCase cases[] = {
      {"1,000,000", &kPlain, "1000000"},
      {"1234,567", &kPlain, "1234567"},  // only groups after the first have three digits
      {"-1,000.25", &kPlain, "-1000.25"},
      {"+7", &kPlain, "7"},
      {" \t12 \t", &kPlain, "12"},
      {".5", &kPlain, "0.5"},
      {"5.", &kPlain, "5"},
      {"-.5e1", &kPlain, "-5"},
      {"1E+20", &kPlain, "100000000000000000000"},
      {"2.5e-3", &kPlain, "0.0025"},
      {"0001.2300", &kPlain, "1.23"},
      {"79228162514264337593543950335", &kPlain, "79228162514264337593543950335"},
      {"0.1234567890123456789012345678901", &kPlain, "0.1234567890123456789012345679"},
      {"0.12345678901234567890123456785", &kPlain, "0.1234567890123456789012345678"},  // tie: even
      {"0.1234567890123456789012345678500001", &kPlain, "0.1234567890123456789012345679"},
      {"7.92281625142643375935439503355", &kPlain, "7.922816251426433759354395034"},
      {"1e-28", &kPlain, "0.0000000000000000000000000001"},
      {"5e-29", &kPlain, "0"},  // a tie with 0
      {"5.1e-29", &kPlain, "0.0000000000000000000000000001"},
      {"15e-29", &kPlain, "0.0000000000000000000000000002"},
      {"1E-999999999999999999999", &kPlain, "0"},
      {"0E+999999999999999999999", &kPlain, "0"},
      {"0.000e5", &kPlain, "0"},
      {manyZeros.c_str(), &kPlain, "1"},
      {longFraction.c_str(), &kPlain, "0"},
      {"1.234.567,89", &kGerman, "1234567.89"},
      {"1,5", &kGerman, "1.5"},
      {"1.500", &kGerman, "1500"},
      {"1\xC2\xA0" "000.5", &kSpaced, "1000.5"},
      // Too large, whatever the way of writing it.
      {"79228162514264337593543950336", &kPlain, nullptr, ErrorKind::Overflow},
      {"79228162514264337593543950335.5", &kPlain, nullptr, ErrorKind::Overflow},  // rounds up
      {"1E+29", &kPlain, nullptr, ErrorKind::Overflow},
      {"1E+999999999999999999999", &kPlain, nullptr, ErrorKind::Overflow},
      // Not numbers.
      {"", &kPlain, nullptr},
      {"   ", &kPlain, nullptr},
      {"-", &kPlain, nullptr},
      {"+", &kPlain, nullptr},
      {".", &kPlain, nullptr},
      {"1e", &kPlain, nullptr},
      {"1e+", &kPlain, nullptr},
      {"e5", &kPlain, nullptr},
      {"1 2", &kPlain, nullptr},
      {"- 1", &kPlain, nullptr},
      {"12a", &kPlain, nullptr},
      {"0x1F", &kPlain, nullptr},
      {"1,00", &kPlain, nullptr},
      {"1,0000", &kPlain, nullptr},
      {"1,00,000", &kPlain, nullptr},  // an inner group of two
      {"1,,000", &kPlain, nullptr},
      {",100", &kPlain, nullptr},
      {"100,", &kPlain, nullptr},
      {"1,000,00.5", &kPlain, nullptr},
      {"1.5,000", &kPlain, nullptr},  // no groups after the point
      {"1.000,5", &kPlain, nullptr},
      {"1,5", &kPlain, nullptr},
      {"1.5", &kGerman, nullptr},
      {"1,000,000", &kGerman, nullptr},
      {"\xEF\xBC\x91", &kPlain, nullptr},  // a full-width digit one
      {"1\xC2", &kSpaced, nullptr},        // half a separator
      {"--1", &kPlain, nullptr},
  };
  for (const auto& c : cases) {
    // The trace is cut to 60 characters because two of the texts are over 5000 long.
    SCOPED_TRACE(std::string("\"") + std::string(c.text).substr(0, 60) + "\"");
    // Called outside ErrorOf, so ReadsAsNumber must answer false for a bad text and not raise an
    // error itself.
    const bool reads = ReadsAsNumber(c.text, *c.format);
    if (c.value != nullptr) {
      EXPECT_EQ(ParseNumber(c.text, *c.format).toText(), c.value);
      EXPECT_TRUE(reads);
    } else {
      EXPECT_EQ(ErrorOf([&] { (void)ParseNumber(c.text, *c.format); }), c.error);
      // Too large still reads as a number; a type mismatch does not.
      EXPECT_EQ(reads, c.error != ErrorKind::TypeMismatch);
    }
  }
}

TEST(ParseNumber, MismatchQuotesTheText) {
  try {
    (void)ParseNumber("abc", kPlain);
    // Fatal, unlike ADD_FAILURE: it leaves the test, and the check of the empty text below does
    // not run.
    FAIL() << "no error";
  } catch (const RunError& e) {
    EXPECT_EQ(e.description(), "Type mismatch: \"abc\" is not a number");
  }
  try {
    (void)ParseNumber("", kPlain);
    FAIL() << "no error";
  } catch (const RunError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::TypeMismatch);
    // An empty text gets wording of its own in place of a pair of empty quotes.
    EXPECT_EQ(e.description(), "Type mismatch: the text is empty");
  }
}

// Unlike ParseNumber, this reader takes what it can from the front and gives 0 where no number
// starts. Blanks between digits are skipped, d works as an exponent letter, and an exponent
// without digits is dropped. &H and &O values are 32-bit patterns with a sign, so &HFFFFFFFF is
// -1.
TEST(LeadingValue, ReadsTheNumberATextBeginsWith) {
  const std::string hugeMantissa = "1" + std::string(400, '0');
  // The fraction alone is 10^-401, too small for a double, but the exponent brings it back to 0.1.
  // The range can therefore be judged only after the exponent is applied.
  const std::string shiftedBack = "0." + std::string(400, '0') + "1e400";
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"", 0},
      {"abc", 0},
      {"12abc", 12},
      {"1e", 1},
      {"1e+", 1},
      {"-.5x", -0.5},
      {" 1 2 . 5 ", 12.5},
      {"\t-\r\n3", -3},
      {"+5", 5},
      {"--5", 0},
      {"1.5.5", 1.5},
      {"1d3", 1000},
      {"2E-2", 0.02},
      {"1e-400", 0},
      {shiftedBack.c_str(), 0.1},
      {"&HFFFFFFFF&", -1},
      {"&HFFFFFFFF", -1},
      {"&H80000000&", -2147483648.0},
      {"&H7FFFFFFF", 2147483647},
      {"&H000000001", 1},  // leading zeros are not significant
      {"&h1F", 31},
      {"&hF", 15},
      {"&hG", 0},
      {"&H", 0},
      {"&", 0},
      {"&O17", 15},
      {"&O37777777777", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + std::string(c.text).substr(0, 60) + "\"");
    EXPECT_EQ(LeadingValue(c.text), c.value);
  }
  // Both prefixed texts are 2^32, one more than 32 bits can hold; the two decimals exceed the
  // largest double, about 1.8e308. A value that is too small, such as 1e-400 above, gives 0 and no
  // error.
  for (const std::string& big : {std::string("&H100000000"), std::string("&O40000000000"), std::string("1e309"),
                                 hugeMantissa}) {
    SCOPED_TRACE(big.substr(0, 20));
    EXPECT_EQ(ErrorOf([&] { (void)LeadingValue(big); }), ErrorKind::Overflow);
  }
}

// The form is chosen after rounding to 15 digits: 999999999999999.9 is below 10^15 but rounds up
// to it and is written as 1E+15. At the small end 0.0000123 is still written out, while 1e-6 takes
// an exponent, padded to two digits.
TEST(FormatGeneral, FifteenDigitsAndExponentForm) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {-32, "-32"},
      {0.1, "0.1"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {-1234.5, "-1234.5"},
      {123456789012345, "123456789012345"},
      {999999999999999, "999999999999999"},
      {999999999999999.9, "1E+15"},  // rounds up into the exponent form
      {1e15, "1E+15"},
      {123456789012345678901.0, "1.23456789012346E+20"},
      {1e100, "1E+100"},
      {-2.5e20, "-2.5E+20"},
      {0.00001, "0.00001"},
      {0.0000123, "0.0000123"},
      {1e-6, "1E-06"},
      {1.5e-7, "1.5E-07"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatGeneral(c.value), c.text);
  }
  // A blank stands where the minus sign would be, for zero and in the exponent form as well.
  EXPECT_EQ(FormatWithSignBlank(5), " 5");
  EXPECT_EQ(FormatWithSignBlank(0), " 0");
  EXPECT_EQ(FormatWithSignBlank(-5), "-5");
  EXPECT_EQ(FormatWithSignBlank(1e15), " 1E+15");
}

// Halves go away from zero, so 0.5 with no decimals gives 1. The double for 1.005 is slightly
// below it, yet the result is 1.01 because the decimal form is what gets rounded. Groups have to
// be formed after rounding, as 999.995 carries into a fourth digit, and a value that rounds to
// zero loses its minus sign.
TEST(FormatFixed, DecimalsAndGroupsInTheUsersFormat) {
  const struct {
    double value;
    int decimals;
    const NumberFormat* format;
    const char* text;
  } cases[] = {
      {1234.5, 5, &kPlain, "1,234.50000"},
      {0.5, 0, &kPlain, "1"},  // half away from zero
      {2.5, 0, &kPlain, "3"},
      {0.125, 2, &kPlain, "0.13"},
      {1.005, 2, &kPlain, "1.01"},  // rounds the value as it shows, not its binary
      {999.995, 2, &kPlain, "1,000.00"},
      {-1234.5, 1, &kPlain, "-1,234.5"},
      {-0.001, 2, &kPlain, "0.00"},
      {123, 0, &kPlain, "123"},
      {0, 3, &kPlain, "0.000"},
      {1e20, 0, &kPlain, "100,000,000,000,000,000,000"},
      {1234567.891, 2, &kGerman, "1.234.567,89"},
      {1234.5, 1, &kSpaced, "1\xC2\xA0" "234.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatFixed(c.value, c.decimals, *c.format), c.text);
  }
  // Neither NaN nor an infinity has digits to write, so both raise Overflow and produce no text.
  EXPECT_EQ(ErrorOf([] { (void)FormatFixed(kNaN, 2, kPlain); }), ErrorKind::Overflow);
  EXPECT_EQ(ErrorOf([] { (void)FormatFixed(-INFINITY, 2, kPlain); }), ErrorKind::Overflow);
}

TEST(NumberTexts, SmallFormsAndCounts) {
  EXPECT_EQ(TwoDigits(0), "00");
  EXPECT_EQ(TwoDigits(3), "03");
  EXPECT_EQ(TwoDigits(10), "10");
  // Two digits are a minimum: longer numbers are not cut, and a minus sign does not count towards
  // the width.
  EXPECT_EQ(TwoDigits(120), "120");
  EXPECT_EQ(TwoDigits(-3), "-03");

  EXPECT_EQ(TrimBlanks("  a b  "), "a b");
  EXPECT_EQ(TrimBlanks("\ta\t"), "\ta\t");  // only spaces
  EXPECT_EQ(TrimBlanks("   "), "");

  EXPECT_EQ(CharCount(""), 0u);
  EXPECT_EQ(CharCount("abc"), 3u);
  // Nine bytes, but three characters.
  EXPECT_EQ(CharCount("\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80"), 3u);  // two-, three- and four-byte characters

  EXPECT_EQ(Hex32(0), "0");
  EXPECT_EQ(Hex32(255), "FF");
  // A negative value is shown by its two's complement bits, so -1 fills eight digits, while 255
  // gets no leading zeros.
  EXPECT_EQ(Hex32(-1), "FFFFFFFF");
  EXPECT_EQ(Hex32(std::numeric_limits<std::int32_t>::min()), "80000000");
  EXPECT_EQ(Hex32(std::numeric_limits<std::int32_t>::max()), "7FFFFFFF");
}

TEST(NumberTexts, IntegerConversionsRoundHalfToEven) {
  const struct {
    double value;
    // An empty value means the row expects Overflow.
    std::optional<std::int32_t> as32;
  } cases[] = {
      {0.5, 0},
      {1.5, 2},
      {2.5, 2},
      {3.5, 4},
      {-0.5, 0},
      {-1.5, -2},
      {-2.5, -2},
      {2.4999999, 2},
      {0.49999999999999994, 0},  // the double below 0.5: x + 0.5 would round up
      {4.5000000000000009, 5},   // the double above 4.5
      {32767, 32767},
      {32767.5, 32768},
      {-32768.5, -32768},
      {-32769, -32769},
      {2147483647, 2147483647},
      {2147483647.5, std::nullopt},
      {-2147483648.5, std::numeric_limits<std::int32_t>::min()},
      {-2147483649.0, std::nullopt},
      {kNaN, std::nullopt},
      {INFINITY, std::nullopt},
  };
  // The range applies to the rounded value: 2147483647.5 goes to the even 2147483648 and
  // overflows, whereas -2147483648.5 goes to -2147483648, which still fits.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    if (c.as32) {
      EXPECT_EQ(ToInt32(c.value), *c.as32);
    } else {
      EXPECT_EQ(ErrorOf([&] { (void)ToInt32(c.value); }), ErrorKind::Overflow);
    }
  }
  // Every half from -32769 to 32767 goes to its even neighbour, counted in
  // integers: k + 0.5 rounds to k when k is even, to k + 1 when it is odd.
  for (int k = -32769; k <= 32767; ++k) {
    // Exact in a double at this size, so the input is a true tie.
    const double half = k + 0.5;
    // The test against 0 also works for negative k, where the remainder of an odd number is -1.
    // For k = -3 the input is -2.5 and the expected result -2.
    const int even = k % 2 == 0 ? k : k + 1;
    ASSERT_EQ(ToInt32(half), even) << half;
  }
}

}  // namespace
}  // namespace platform
