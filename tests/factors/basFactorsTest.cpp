#include "factors/basFactors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/Number.h"
#include "platform/RunError.h"
#include "support/FakePlatform.h"

namespace {

using factors::FactorRow;
using platform::ErrorKind;
using platform::Number;
using platform::RunError;
using ::testing::HasSubstr;

class FactorReportTest : public ::testing::Test {
 protected:
  testsupport::FakePlatform platform;
  platform::Form form{"F", "CorvanicTest", {}};
  platform::TextBox txErr{"txErr", &form, {}, "Status: Normal"};
  platform::ListBox lsPseudo{"lsPseudo", &form, {}};
  bool stopRequested = false;
  factors::TrialDivisionContext context{platform, stopRequested, txErr};

  /// The report line of n, or "<no row>" when none was added.
  std::string ReportOf(std::int64_t value, const std::string& b6) {
    Number n(value);
    const int before = lsPseudo.listCount();
    factors::FactorReport(context, n, b6, lsPseudo);
    if (lsPseudo.listCount() == before) return "<no row>";
    return lsPseudo.list(lsPseudo.listCount() - 1);
  }
};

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
    platform.format.groupSeparator = std::string(c.decimalSeparator) == "," ? "." : ",";
    EXPECT_EQ(ReportOf(c.n, c.b6), c.line);
  }
  EXPECT_EQ(txErr.text(), "Status: Normal");
}

TEST_F(FactorReportTest, FactorsFromTenToTheFifteenUseExponentNotation) {
  // 2 * (10^15 + 37), whose second factor is prime.
  EXPECT_THAT(ReportOf(2000000000000074, "2;"),
              HasSubstr(": B6=2; Prime Factors: 2 * 1.00000000000004E+15; Perfect Squares: "
                        "44721359^2=1.99999995080688E+15(-49193193), "));
}

TEST_F(FactorReportTest, StopLeavesTheCompositeCofactorAsLastRow) {
  struct Case {
    const char* name;
    std::int64_t n;
    std::uint64_t stopAtYield;
    std::vector<double> factors;
  };
  const Case cases[] = {
      // The primality test of 1009 * 1013 is cut short after divisor 7.
      {"stop in a primality test", 2 * 1009 * 1013, 10, {2, 1009 * 1013}},
      // The divisor scan for 1009 gives up at the stop as well, so the whole
      // number, not yet divided, is the last row.
      {"stop in the divisor scan", std::int64_t{1009} * 1013 * 1019, 1200,
       {std::int64_t{1009} * 1013 * 1019}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::FakePlatform fresh;
    stopRequested = false;
    factors::TrialDivisionContext ctx{fresh, stopRequested, txErr};
    fresh.at(c.stopAtYield, [&] { stopRequested = true; });
    Number n(c.n);
    const std::vector<FactorRow> rows = factors::PrimeFactors(ctx, n);
    ASSERT_EQ(rows.size(), c.factors.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].factor, c.factors[i]);
      EXPECT_EQ(rows[i].multiplicity, 1);
    }
    EXPECT_EQ(n, Number::FromDouble(c.factors.back()));
  }
}

TEST_F(FactorReportTest, ErrorInTheFactorisationShowsAMessageAndAddsNoRow) {
  // 4 fails the primality test at once; the error comes from the yield that
  // follows in the factorisation.
  platform.at(1, [] { throw RunError(ErrorKind::Overflow); });
  Number four(4);
  EXPECT_TRUE(factors::PrimeFactors(context, four).empty());
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].text, "Overflow");
  EXPECT_EQ(platform.messages[0].caption, "CorvanicTest");

  platform.yields = 0;
  platform.at(1, [] { throw RunError(ErrorKind::Overflow); });
  EXPECT_EQ(ReportOf(4, "4;"), "<no row>");
  EXPECT_EQ(platform.messages.size(), 2u);
}

TEST_F(FactorReportTest, ErrorInTheDivisorSearchKeepsTheTextSoFar) {
  // Candidates from 18: 33 is the 16th, 51 the 34th.
  platform.at(20, [] { throw RunError(ErrorKind::Overflow); });
  EXPECT_EQ(factors::CompositeFactors(context, Number(561), 3, 17), "33, ");
}

}  // namespace
