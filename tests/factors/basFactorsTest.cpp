// SPDX-License-Identifier: GPL-3.0-or-later
#include "factors/basFactors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/Number.h"
#include "platform/RunError.h"
#include "TrialFixture.h"

namespace {

using factors::FactorRow;
using platform::ErrorKind;
using platform::Number;
using platform::RunError;
using ::testing::HasSubstr;

/// A whole Number from its decimal digits (up to 28).
Number Digits(const char* digits) {
  // Accumulates in 128 bits because 28 digits overflow a 64-bit integer. Digits aren't checked, so
  // the text must hold nothing but '0' to '9': a sign, point or separator would be folded into the
  // value. An empty text gives 0.
  unsigned __int128 value = 0;
  for (const char* c = digits; *c != 0; ++c) value = value * 10 + static_cast<unsigned>(*c - '0');
  return Number::FromParts(false, value, 0);
}

// Adds the report's list box to the trial fixture. Googletest builds a new object for each TEST_F,
// so the rows, the stop flag, the yield count and the status text of one test never reach the
// next.
class FactorReportTest : public testsupport::TrialFixture {
 protected:
  // Base class members are constructed first, so form already exists when its address is taken
  // here.
  platform::ListBox lsPseudo{"lsPseudo", &form, {}};

  /// The report line of n, or "<no row>" when none was added.
  std::string ReportOf(std::int64_t value, const std::string& b6) {
    // A plain int such as 561 lands here, since a standard integer conversion beats a user-defined
    // one to Number.
    return ReportOf(Number(value), b6);
  }
  std::string ReportOf(Number n, const std::string& b6) {
    // The box keeps the rows of earlier calls within a test. Comparing the count before and after
    // stops an old last row from passing as this call's result.
    const int before = lsPseudo.listCount();
    factors::FactorReport(context, n, b6, lsPseudo);
    if (lsPseudo.listCount() == before) return "<no row>";
    return lsPseudo.list(lsPseudo.listCount() - 1);
  }
};

// In the line for 561 the percentile is the distance from the lower square over the gap between
// both squares: 32 / (576 - 529) = 68.09. All Factors counts the listed composites, the distinct
// primes, 1 and the number itself: 3 + 3 + 2 = 8. For 45 the repeated 3 counts once, giving 2 + 2
// + 2 = 6.
TEST_F(FactorReportTest, WholeLines) {
  struct Case {
    std::int64_t n;
    const char* b6;
    const char* decimalSeparator;
    const char* line;
  };
  const Case cases[] = {
      {561, "3;", ".",
       "561: B6=3; Prime Factors: 3 * 11 * 17; Comp. Factors: 33, 51, 187; All Factors=8; "
       "Perfect Squares: 23^2=529(-32), 24^2=576(+15), Percentile=68.09"},
      {1105, "1;", ".",
       "1105: B6=1; Prime Factors: 5 * 13 * 17; Comp. Factors: 65, 85, 221; All Factors=8; "
       "Perfect Squares: 33^2=1089(-16), 34^2=1156(+51), Percentile=23.88"},
      // 15 divides 1515 but lies below the largest prime factor 101.
      {1515, "3;", ".",
       "1515: B6=3; Prime Factors: 3 * 5 * 101; Comp. Factors: 303, 505; All Factors=7; "
       "Perfect Squares: 38^2=1444(-71), 39^2=1521(+6), Percentile=92.21"},
      {45, "3;", ".",
       "45: B6=3; Prime Factors: 3 * 3 * 5; Comp. Factors: 9, 15; All Factors=6; "
       "Perfect Squares: 6^2=36(-9), 7^2=49(+4), Percentile=69.23"},
      {49, "1;", ".",
       "49: B6=1; Prime Factors: 7 * 7; Perfect Squares: 7^2=49(0), 8^2=64(+15), "
       "Percentile=0.00"},
      // A product of two distinct primes has no divisor above the larger one.
      {1022117, "5;", ".",
       "1022117: B6=5; Prime Factors: 1009 * 1013; Perfect Squares: "
       "1010^2=1020100(-2017), 1011^2=1022121(+4), Percentile=99.80"},
      // Ten characters: no composite part although 4, 8, 10, ... divide it.
      {1000000000, "4;", ".",
       "1000000000: B6=4; Prime Factors: 2 * 2 * 2 * 2 * 2 * 2 * 2 * 2 * 2 * 5 * 5 * 5 * 5 * "
       "5 * 5 * 5 * 5 * 5; Perfect Squares: 31622^2=999950884(-49116), "
       "31623^2=1000014129(+14129), Percentile=77.66"},
      // The percentile follows the user's decimal separator.
      {45, "3;", ",",
       "45: B6=3; Prime Factors: 3 * 3 * 5; Comp. Factors: 9, 15; All Factors=6; "
       "Perfect Squares: 6^2=36(-9), 7^2=49(+4), Percentile=69,23"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    platform.format.decimalSeparator = c.decimalSeparator;
    // Both separators are set on every pass, because the platform outlives the loop body and the
    // two must differ.
    platform.format.groupSeparator = std::string(c.decimalSeparator) == "," ? "." : ",";
    EXPECT_EQ(ReportOf(c.n, c.b6), c.line);
  }
  EXPECT_EQ(txErr.text(), "Status: Normal");
}

// 1000000000000037 is shown to 15 significant digits, hence the final 4. The squares are rounded
// in the same way, but the difference -49193193 is exact. The match starts at the colon, so the
// form of the leading number is left open.
TEST_F(FactorReportTest, FactorsFromTenToTheFifteenUseExponentNotation) {
  // 2 * (10^15 + 37), whose second factor is prime.
  EXPECT_THAT(ReportOf(2000000000000074, "2;"),
              HasSubstr(": B6=2; Prime Factors: 2 * 1.00000000000004E+15; Perfect Squares: "
                        "44721359^2=1.99999995080688E+15(-49193193), "));
}

TEST_F(FactorReportTest, LargeNumbersAreFactoredCompletely) {
  struct Case {
    const char* n;
    const char* primeFactors;
  };
  // Factors below 10^15 are expected in full, larger ones rounded to 15 digits. The last number is
  // prime, and its 27 digits round up to 1E+27.
  const Case cases[] = {
      // Trial division alone stops nowhere near the end of these.
      {"840000000003661000000000091", "Prime Factors: 7 * 3000000000013 * 40000000000001;"},
      {"100000000000000000000000001", "Prime Factors: 101 * 521 * 1.90038197677733E+21;"},
      {"999999999988989000000000121", "Prime Factors: 999999999989 * 999999999999989;"},
      {"999999811000011906999749953", "Prime Factors: 999999937 * 999999937 * 999999937;"},
      {"99999999999420000000000841", "Prime Factors: 9999999999971 * 9999999999971;"},
      {"999999999999999999999999901", "Prime Factors: 1E+27;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    // Perfect Squares must follow the last prime directly, so a composite part in between would
    // fail the case too.
    EXPECT_THAT(ReportOf(Digits(c.n), "1;"),
                HasSubstr(std::string(": B6=1; ") + c.primeFactors + " Perfect Squares: "));
  }
}

// 244140625 is 5^12, with nine characters, one fewer than the 1000000000 that gets no composite
// part in WholeLines. The ten composites run from 5^2 to 5^11, and the 13 factors from 5^0 to
// 5^12.
TEST_F(FactorReportTest, NineCharactersGetTheDivisorsAboveTheLargestPrime) {
  EXPECT_THAT(ReportOf(244140625, "1;"),
              HasSubstr("Prime Factors: 5 * 5 * 5 * 5 * 5 * 5 * 5 * 5 * 5 * 5 * 5 * 5; "
                        "Comp. Factors: 25, 125, 625, 3125, 15625, 78125, 390625, 1953125, "
                        "9765625, 48828125; All Factors=13; Perfect Squares: "));
}

TEST_F(FactorReportTest, StandingStopLeavesTheNumberAsItsOwnFactor) {
  // The flag is raised after the context was built, so the test also depends on the context seeing
  // later changes to it.
  stopRequested = true;
  Number n(2 * 1009 * 1013);
  const std::vector<FactorRow> rows = factors::PrimeFactors(context, n);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].factor, 2 * 1009 * 1013);
  EXPECT_EQ(rows[0].multiplicity, 1);
  // The stopped call must leave the caller's variable as it was, not divided down by 2 or another
  // factor.
  EXPECT_EQ(n, Number(2 * 1009 * 1013));
}

TEST_F(FactorReportTest, NumbersWithoutAFactorTableAddNoRow) {
  EXPECT_EQ(ReportOf(1, "1;"), "<no row>");
  EXPECT_EQ(ReportOf(0, "0;"), "<no row>");
  EXPECT_EQ(txErr.text(), "Status: Normal");
  // A negative number's primality test reports its error in the status box.
  EXPECT_EQ(ReportOf(-15, "3;"), "<no row>");
  EXPECT_EQ(txErr.text(), "Error:\r\nInvalid procedure call or argument");
  // The error goes to the status box alone and raises no message on the platform.
  EXPECT_TRUE(platform.messages.empty());
}

TEST_F(FactorReportTest, ErrorInTheCandidateScanKeepsTheTextSoFar) {
  // A fractional last factor makes fractional candidates 17.5, 18.5, ...:
  // 25.5 (the 9th) divides 561, and the error strikes at the 20th yield.
  EXPECT_EQ(factors::CompositeFactors(context, Number(561), 3, 16.5),
            "25.5, 93.5, 280.5; All Factors=8");
  // The first call has already advanced the yield count, so it is reset before the error is set
  // for yield 20. That falls after 25.5 was found and well before 93.5, so the text ends with its
  // separator and has no total.
  platform.yields = 0;
  platform.at(20, [] { throw RunError(ErrorKind::Overflow); });
  EXPECT_EQ(factors::CompositeFactors(context, Number(561), 3, 16.5), "25.5, ");
}

}  // namespace
