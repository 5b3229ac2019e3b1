// SPDX-License-Identifier: GPL-3.0-or-later
// The stages that judge a number, seen through the rows they leave: the
// candidate filter, the Fermat test and the LogB and Root samplings.

#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bignum/Module2.h"
#include "platform/NumberText.h"
#include "platform/RunError.h"
#include "scan/ScanFixture.h"
#include "scan/ScanRun.h"
#include "support/BytePath.h"
#include "window/Behaviour.h"

namespace scantest {
namespace {

using FormSetup = std::function<void(ui::Form1&)>;

void First(ui::Form1& f) { f.cbCorvanic.setListIndex(2); }
void All(ui::Form1& f) { f.cbCorvanic.setListIndex(1); }
void NoSampling(ui::Form1& f) {
  f.ckLog.setChecked(false);
  f.ckCube.setChecked(false);
}

class StagesTest : public ScanFixture {};

// One number each; the row it leaves, exactly, and the captions of the two
// samplings.
TEST_F(StagesTest, ResidueTextOfOneNumber) {
  struct Case {
    const char* name;
    const char* number;
    FormSetup setup;
    bool prime;           // filed in lsPrimes (else lsComp)
    const char* row;      // the whole row
    const char* logCaption;
    const char* rootCaption;
    int pseudoRows;
  };
  const std::vector<Case> cases = {
      {"341 First: caught at 11", "341", First, false, "341   :   5;   2   1   5   8   0", "< 13",
       "", 1},
      {"341 Auto: rejected at base 3", "341", nullptr, false, "341   :   5;", "", "", 0},
      {"75361 passes every base, caught at 11", "75361", nullptr, false,
       "75361   :   1;   1   1   6   4   0", "< 48", "", 1},
      {"11: bound 2.2, no residue", "11", nullptr, true, "11   :   5;", "< 2", "", 0},
      {"25, Fermat off, Root on: 25 mod 1", "25",
       [](ui::Form1& f) {
         f.ckFermat.setChecked(false);
         f.ckCube.setChecked(true);
       },
       false, "25   :   1;   1,   0", "< 4", "1 - 2", 1},
      {"9 alone keeps its Base 6 residue and fails base 2", "9", nullptr, false, "9   :   3;", "",
       "", 0},
      {"/2 is the power 2", "341",
       [](ui::Form1& f) {
         First(f);
         f.txLogx.setText("/2");
       },
       false, "341   :   5;   2   1   5   8   0", "< 13", "", 1},
      {"7 times 100: 7 mod 7 is no witness", "7", [](ui::Form1& f) { f.txLogx.setText("100"); },
       true, nullptr, "< 120", "", 0},
      {"e: natural logarithm squared", "1000003", [](ui::Form1& f) { f.txLogB.setText("e"); },
       true, nullptr, "< 190", "", 0},
      {"base 1 has no logarithm: bound 0", "31", [](ui::Form1& f) { f.txLogB.setText("1"); },
       true, "31   :   1;", "< 0", "", 0},
      {"base -5 has no logarithm: bound 0", "31", [](ui::Form1& f) { f.txLogB.setText("-5"); },
       true, "31   :   1;", "< 0", "", 0},
      {"LogB off, Root on: no comma", "1000003",
       [](ui::Form1& f) {
         f.ckLog.setChecked(false);
         f.ckCube.setChecked(true);
       },
       true, nullptr, "", "75 - 125", 0},
      {"window without a lower value starts at the root", "1000003",
       [](ui::Form1& f) {
         f.ckLog.setChecked(false);
         f.ckCube.setChecked(true);
         f.txCubeRoot.setText("-1.25");
       },
       true, nullptr, "", "100 - 125", 0},
      // 1e307 times the root 100 is beyond a double: both ends keep their
      // value (0 at the first number), so the window is the root alone.
      {"window beyond the range of a double", "1000003",
       [](ui::Form1& f) {
         f.ckLog.setChecked(false);
         f.ckCube.setChecked(true);
         f.txCubeRoot.setText("1e307-1e307");
       },
       true, "1000003   :   1;   3", "", "100 - 100", 0},
      {"All with one base tests none", "341",
       [](ui::Form1& f) {
         All(f);
         f.txBases.setText("1");
         NoSampling(f);
       },
       true, "341   :   5;", "", "", 0},
      // 341 passes base 2; base 3, the last of three, rejects it.
      {"All with three bases tests the third", "341",
       [](ui::Form1& f) {
         All(f);
         f.txBases.setText("3");
         NoSampling(f);
       },
       false, "341   :   5;", "", "", 0},
      {"All with a text that is no number tests none", "341",
       [](ui::Form1& f) {
         All(f);
         f.txBases.setText("abc");
         NoSampling(f);
       },
       true, "341   :   5;", "", "", 0},
      {"1729: base 7 divides it", "1729", nullptr, false, "1729   :   1;", "", "", 0},
      {"2^31 - 1 on the eight-digit path", "2147483647", NoSampling, true,
       "2147483647   :   1;", "", "", 0},
      {"first prime above 2^31", "2147483659", NoSampling, true, "2147483659   :   1;", "", "",
       0},
      {"3 * 715827883 above 2^31", "2147483649", NoSampling, false, "2147483649   :   3;", "",
       "", 0},
      {"27 digits, composite", "999999999999999999999999999", NoSampling, false,
       "999999999999999999999999999   :   3;", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::FreshWindow fresh;
    ui::Form1& f = fresh.form;
    if (c.setup) c.setup(f);
    f.txStart.setText(c.number);
    f.txEnd.setText("");
    f.Command1.click();
    EXPECT_EQ(f.txErr.text().rfind("Status: Normal", 0), 0u) << f.txErr.text();
    const platform::ListBox& filed = c.prime ? f.lsPrimes : f.lsComp;
    const platform::ListBox& other = c.prime ? f.lsComp : f.lsPrimes;
    ASSERT_EQ(filed.listCount(), 1);
    EXPECT_EQ(other.listCount(), 0);
    if (c.row) {
      EXPECT_EQ(filed.list(0), c.row);
    }
    EXPECT_EQ(filed.list(0).rfind(std::string(c.number) + "   :   ", 0), 0u);
    EXPECT_EQ(f.lbLogR.caption(), c.logCaption);
    EXPECT_EQ(f.lbCubeRoot.caption(), c.rootCaption);
    EXPECT_EQ(f.lsPseudo.listCount(), c.pseudoRows);
    EXPECT_EQ(f.lbPrimeCnt.caption(), c.prime ? "Prime" : "Composite");
  }
}

// 1000003 is prime: 36 LogB residues, then "," and 51 Root residues, none 0.
TEST_F(StagesTest, PrimeKeepsEveryResidueInOrder) {
  form.ckCube.setChecked(true);
  Scan("1000003", "");
  ASSERT_EQ(form.lsPrimes.listCount(), 1);
  const std::string row = form.lsPrimes.list(0);
  EXPECT_EQ(row.rfind("1000003   :   1;   1   3   4", 0), 0u);  // mod 3, 5, 7
  const std::size_t comma = row.find(',');
  ASSERT_NE(comma, std::string::npos);
  auto count = [](const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = text.find("   "); at != std::string::npos; at = text.find("   ", at + 3)) {
      ++n;
    }
    return n;
  };
  const std::string afterSeparator = row.substr(row.find(";") + 1);
  EXPECT_EQ(count(afterSeparator.substr(0, afterSeparator.find(','))), 36u);
  EXPECT_EQ(count(row.substr(comma + 1)), 51u);
  EXPECT_EQ(form.lbLogR.caption(), "< 73");
  EXPECT_EQ(form.lbCubeRoot.caption(), "75 - 125");
  // 1000003 mod 75 = 28 opens the Root part.
  EXPECT_EQ(row.substr(comma, 6), ",   28");
}

// Base 6 in a range: the filter's texts, and b6 only from the numbers it passes.
TEST_F(StagesTest, Base6FilterInARange) {
  form.ckFermat.setChecked(false);
  SamplingOff();
  form.state.b6 = "before";
  Scan("5", "9");
  EXPECT_EQ(Rows(form.lsPrimes),
            (std::vector<std::string>{"5   :   ", "6   :   ", "7   :   1;"}));
  EXPECT_EQ(Rows(form.lsComp), (std::vector<std::string>{"8   :   2", "9   :   3"}));
  EXPECT_EQ(form.state.b6, "1;");  // from 7; 8 and 9 leave it alone

  form.ckFermat.setChecked(true);
  Scan("5", "6");
  EXPECT_EQ(form.state.b6, "1;");  // numbers up to 6 leave it alone
}

// The Base 6 residue where the number's coefficient has a high word (from
// 2^64 on, near 10^26) and for fractions, against unsigned __int128.
TEST_F(StagesTest, Base6ResidueAcrossTheWords) {
  form.ckFermat.setChecked(false);
  SamplingOff();
  for (const char* start : {"18446744073709551610", "99999999999999999999999990"}) {
    SCOPED_TRACE(start);
    form.lsPrimes.clear();
    form.lsComp.clear();
    Scan(start, (platform::ParseNumber(start, platform::NumberFormat{}) + 12).toText());
    std::vector<std::string> rows = Rows(form.lsPrimes);
    for (const std::string& row : Rows(form.lsComp)) rows.push_back(row);
    ASSERT_EQ(rows.size(), 13u);
    for (const std::string& row : rows) {
      const std::string number = row.substr(0, row.find(' '));
      unsigned __int128 value = 0;
      for (char c : number) value = value * 10 + static_cast<unsigned>(c - '0');
      const unsigned r6 = static_cast<unsigned>(value % 6);
      const std::string text = std::to_string(r6) + (r6 == 1 || r6 == 5 ? ";" : "");
      EXPECT_EQ(row, number + "   :   " + text);
    }
  }
  form.lsComp.clear();
  Scan("10.5", "11.5");
  EXPECT_EQ(Rows(form.lsComp), (std::vector<std::string>{"10.5   :   4.5", "11.5   :   5.5"}));
}

// Without Base 6: multiples of 2 and 5 go (except 2 and 5), with no text.
TEST_F(StagesTest, FilterByTwoAndFive) {
  form.ckBase6.setChecked(false);
  form.ckFermat.setChecked(false);
  SamplingOff();
  Scan("2", "25");
  EXPECT_EQ(Numbers(form.lsComp),
            (std::vector<std::string>{"4", "6", "8", "10", "12", "14", "15", "16", "18", "20",
                                      "22", "24", "25"}));
  EXPECT_EQ(form.lsComp.list(0), "4   :   ");
  EXPECT_EQ(Numbers(form.lsPrimes), (std::vector<std::string>{"2", "3", "5", "7", "9", "11",
                                                               "13", "17", "19", "21", "23"}));
}

// A single 4 is not filtered; the Fermat test rejects it (2 divides 4).
TEST_F(StagesTest, SingleNumberSkipsTheTwoAndFiveCheck) {
  form.ckBase6.setChecked(false);
  Scan("4", "");
  EXPECT_EQ(Rows(form.lsComp), (std::vector<std::string>{"4   :   "}));
  EXPECT_EQ(form.lbPrimeCnt.caption(), "Composite");

  form.ckFermat.setChecked(false);
  Scan("4", "");
  EXPECT_EQ(Rows(form.lsPrimes), (std::vector<std::string>{"4   :   "}));
}

// The mode is read again at every passing base: switching to "First" while
// base 2 of 341 is computed lets 341 through.
TEST_F(StagesTest, ModeChangeAppliesAtTheNextBase) {
  SamplingOff();
  platform.at(1, [this] { form.cbCorvanic.setListIndex(2); });
  Scan("341", "");
  EXPECT_EQ(Rows(form.lsPrimes), (std::vector<std::string>{"341   :   5;"}));
}

// Root window values that cannot be formed keep the previous number's.
TEST_F(StagesTest, RootKeepsValuesThatCannotBeFormed) {
  form.ckLog.setChecked(false);
  form.ckCube.setChecked(true);
  form.ckFermat.setChecked(false);
  // 1000003: root 100, window 75 - 125. The next number that passes Base 6
  // is 1000007: the exponent 0 keeps the root 100, and the window text
  // without "-" keeps the lower half ".75" and reads "2" as the upper.
  platform.onEveryYield = [this] {
    if (form.state.curN == 1000003) {
      form.txExp.setText("0");
      form.txCubeRoot.setText("2");
    }
  };
  Scan("1000003", "1000007");
  EXPECT_EQ(form.lbCubeRoot.caption(), "75 - 200");
  EXPECT_EQ(form.txErr.text().rfind("Status: Normal", 0), 0u) << form.txErr.text();
}

// A very wide Root window (txExp 1 spans the number itself) lets pending
// events run every 65536 divisors instead of freezing the window, and the
// stored residue text stays within its cap.
TEST_F(StagesTest, WideRootWindowYieldsAndCapsItsResidues) {
  form.ckLog.setChecked(false);
  form.ckCube.setChecked(true);
  form.ckFermat.setChecked(false);
  form.txExp.setText("1");
  form.txCubeRoot.setText("1.01-1.5");  // 1010003 - 1500004: above the prime, no zero
  Scan("1000003", "");
  EXPECT_EQ(form.lbCubeRoot.caption(), "1010003 - 1500004");
  const std::uint64_t divisors = 1500004 - 1010003 + 1;
  EXPECT_EQ(platform.yields, divisors / 65536 + 1);  // the Root loop's, then the number's
  ASSERT_EQ(form.lsPrimes.listCount(), 1);
  const std::string& row = form.lsPrimes.list(0);
  EXPECT_LE(row.size(), 100000u + 64u);
  EXPECT_NE(row.find(" more residues)"), std::string::npos);
}

// --- The Fermat residue on words against the texts and the byte loop -------

using platform::ErrorKind;
using platform::Number;

/// What the Fermat test gets for b^n mod n, or the error kind it raises.
struct Residue {
  std::optional<double> value;
  std::optional<ErrorKind> error;
  std::uint64_t yields = 0;
  bool byWords = false;  ///< the scan took the word path (it made a modulus below the base)
};

/// b^n mod n as the texts carry it through the byte loop alone: NumberToHex8
/// and HexToNumber below 2^31, DecToHex and HexToDec from there. A residue
/// that HexToDec cannot read counts as the overflow error the scan raises.
Residue ByTextsAndBytes(const Number& n, double b) {
  testsupport::FakePlatform fake;
  Residue out;
  try {
    if (n < Number(std::int64_t{2147483648})) {
      const std::string m = bignum::NumberToHex8(n.toDouble());
      out.value = bignum::HexToNumber(testsupport::BytePath(bignum::NumberToHex8(b), m, m, fake));
    } else {
      const std::string m = bignum::DecToHex(n);
      const auto r = bignum::HexToDec(testsupport::BytePath(bignum::DecToHex(b), m, m, fake));
      if (r) {
        out.value = r->toDouble();
      } else {
        out.error = ErrorKind::Overflow;
      }
    }
  } catch (const platform::RunError& e) {
    out.error = e.kind();
  }
  out.yields = fake.yields;
  return out;
}

Residue ByScan(const Number& n, double b) {
  testsupport::FakePlatform fake;
  scan::ScanRun run;
  Residue out;
  try {
    out.value = scan::FermatResidue(fake, run, n, n.toDouble(), b);
  } catch (const platform::RunError& e) {
    out.error = e.kind();
  }
  out.yields = fake.yields;
  out.byWords = run.fermatModulus && b < 1e15 &&
                static_cast<unsigned __int128>(b) < run.fermatModulus->value;
  return out;
}

void ExpectSameResidue(const Number& n, double b) {
  SCOPED_TRACE(n.toText() + " base " + platform::FormatGeneral(b));
  const Residue expected = ByTextsAndBytes(n, b);
  const Residue actual = ByScan(n, b);
  EXPECT_EQ(actual.value, expected.value);
  EXPECT_EQ(actual.error, expected.error);
  // The word path yields once per base, after its exponentiation; the texts
  // yield as the byte loop does, once per squaring.
  EXPECT_EQ(actual.yields, actual.byWords ? 1u : expected.yields);
}

// The boundaries of the two text paths: rounding of fractional numbers below
// 2^31 (and the overflow just below it), flooring above, one and two limbs,
// the 24-digit residues from 2^92 on and the largest Number.
TEST(FermatResidue, WordPathMatchesTextsAndByteLoop) {
  const char* const numbers[] = {
      "10", "11", "10.5", "11.5", "12.5", "561", "2147483646.5", "2147483647",
      "2147483647.5", "2147483648", "2147483649.75", "4294967291", "18446744073709551615",
      "18446744073709551616", "18446744073709551617", "999999999999999999999999999",
      "4951760157141521099596496895", "4951760157141521099596496896",
      "5000000000000000000000000309", "79228162514264337593543950335",
  };
  const platform::NumberFormat format;
  for (const char* text : numbers) {
    const Number n = platform::ParseNumber(text, format);
    for (double b : {2.0, 3.0, 7.0, 10.0}) {
      if (!(Number::FromDouble(b) < n)) continue;
      ExpectSameResidue(n, b);
    }
  }
  // Seeded random numbers of every size, whole and with a fraction, and
  // bases up to 40.
  std::mt19937_64 rng(static_cast<std::uint64_t>(::testing::UnitTest::GetInstance()->random_seed()));
  for (int i = 0; i < 300; ++i) {
    const int bits = 4 + static_cast<int>(rng() % 93);  // 4 .. 96
    unsigned __int128 c = (static_cast<unsigned __int128>(rng()) << 64) | rng();
    if (bits < 128) c &= (static_cast<unsigned __int128>(1) << bits) - 1;
    c |= static_cast<unsigned __int128>(1) << (bits - 1);
    Number n = Number::FromParts(false, c, 0);
    if (n < 10) continue;
    if (i % 4 == 0 && bits < 90) n = n + Number::FromParts(false, rng() % 100, 2);
    const double b = 2 + static_cast<double>(rng() % 39);
    if (Number::FromDouble(b) < n) ExpectSameResidue(n, b);
  }
}

// Each number starts with no modulus; the next bases of the number reuse it.
TEST(FermatResidue, ModulusIsKeptForTheBasesOfOneNumber) {
  testsupport::FakePlatform fake;
  scan::ScanRun run;
  const Number n = 2147483659;
  EXPECT_EQ(scan::FermatResidue(fake, run, n, n.toDouble(), 2), 2);
  ASSERT_TRUE(run.fermatModulus.has_value());
  EXPECT_TRUE(run.fermatModulus->value == 2147483659u);
  EXPECT_FALSE(run.fermatModulus->belowTwoTo31);
  EXPECT_EQ(scan::FermatResidue(fake, run, n, n.toDouble(), 3), 3);
}

// A double counter that no longer advances ends the run instead of testing
// the same divisor for ever; one that still advances goes on.
TEST(NextCounter, EndsOnlyWhereTheCounterStops) {
  const double k53 = 9007199254740992.0;  // 2^53
  struct Case {
    const char* name;
    double k;
    double step;
    std::optional<double> next;  // none: overflow
  };
  const Case cases[] = {
      {"below 2^53", k53 - 1, 1, k53},
      {"2^53 + 1 rounds back", k53, 1, std::nullopt},
      {"2^53 + 2 advances", k53, 2, k53 + 2},
      {"odd mantissa rounds up", k53 + 2, 1, k53 + 4},
      {"2^54 + 2 rounds back", 2 * k53, 2, std::nullopt},
      {"10^16 + 1 rounds back", 1e16, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.next) {
      EXPECT_EQ(scan::NextCounter(c.k, c.step), *c.next);
    } else {
      try {
        (void)scan::NextCounter(c.k, c.step);
        ADD_FAILURE() << "no error";
      } catch (const platform::RunError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Overflow);
      }
    }
  }
}

// Divisors beyond 2^53 are tested as any other; one beyond the exact
// decimal's range ends the run with the overflow message, and so does a
// Fermat residue of 24 hexadecimal digits. Nothing is filed for that number.
TEST_F(StagesTest, DivisorsAndResiduesAtTheBoundsOfTheProgram) {
  auto rootOnly = [](const char* exp, const char* window) {
    return [=](ui::Form1& f) {
      f.ckFermat.setChecked(false);
      f.ckLog.setChecked(false);
      f.ckCube.setChecked(true);
      f.txExp.setText(exp);
      f.txCubeRoot.setText(window);
    };
  };
  struct Case {
    const char* name;
    FormSetup setup;
    const char* start;
    const char* end;
    bool overflow;
    const char* newestRow;  // the last row filed in lsPrimes or lsComp
    int pseudoRows;
  };
  const std::vector<Case> cases = {
      {"the divisor 10^16 divides 10^16", rootOnly("1", "1-1"), "10000000000000000", "", false,
       "10000000000000000   :   4;   0", 1},
      {"a divisor past the range of a Number", rootOnly("0.5", ".75-1.25"), "1000000000000001",
       "", true, nullptr, 0},
      {"a window past the range of a Number",
       [](ui::Form1& f) {
         f.ckCube.setChecked(true);
         f.txCubeRoot.setText("1e29-1e29");
       },
       "1", "100", true, "28   :   4", 0},
      {"a residue of 24 hexadecimal digits", NoSampling, "5e27", "5.0000000000000000000001e27",
       true, "5000000000000000000000000308   :   4", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::FakePlatform fake;
    ui::Form1 f(fake);
    const window::Behaviour behaviour(f);
    c.setup(f);
    f.txStart.setText(c.start);
    f.txEnd.setText(c.end);
    f.Command1.click();
    EXPECT_EQ(f.txErr.text(), c.overflow ? "Error:\r\nNumber or range exceeds bounds of program."
                                         : "Status: Normal");
    // Rows are filed in order, so the newest of the two lists is the longer
    // or, at equal length, the larger number.
    std::string newest;
    for (const platform::ListBox* list : {&f.lsPrimes, &f.lsComp}) {
      const std::string& row = list->rowOrEmpty(list->listCount() - 1);
      const std::string number = row.substr(0, row.find(' '));
      const std::string best = newest.substr(0, newest.find(' '));
      if (number.size() > best.size() || (number.size() == best.size() && number > best)) {
        newest = row;
      }
    }
    EXPECT_EQ(newest, c.newestRow ? c.newestRow : "");
    EXPECT_EQ(f.lsPseudo.listCount(), c.pseudoRows);
  }
}

// The option texts are read at every number: changes made while a number is
// tested apply from the next one, although their values are kept between
// numbers that leave the texts alone.
TEST_F(StagesTest, OptionTextsChangedDuringARunApplyAtTheNextNumber) {
  bool changed = false;
  platform.onEveryYield = [&] {
    // Inside the LogB loop of 1000003, after its texts were read.
    if (!changed && form.state.curN == 1000003 && form.lbLogR.caption() == "< 73") {
      changed = true;
      form.txLogx.setText("*2");   // bound 2 ln(n) ...
      form.txLogB.setText("e");    // ... in natural logarithms
      form.cbCorvanic.setListIndex(1);
      form.txBases.setText("abc");  // "All" with no base: composites pass
    }
  };
  Scan("1000003", "1000009");
  ASSERT_TRUE(changed);
  // 1000007 = 29 * 34483 and 1000009 = 293 * 3413 pass the Fermat stage
  // without bases and LogB to 27 finds no divisor.
  const std::vector<std::string> primes = Rows(form.lsPrimes);
  ASSERT_EQ(Numbers(form.lsPrimes), (std::vector<std::string>{"1000003", "1000007", "1000009"}));
  EXPECT_EQ(form.lbLogR.caption(), "< 27");
  auto residues = [](const std::string& row) {
    std::size_t n = 0;
    for (std::size_t at = row.find("   ", row.find(';')); at != std::string::npos;
         at = row.find("   ", at + 3)) {
      ++n;
    }
    return n;
  };
  EXPECT_EQ(residues(primes[0]), 36u);  // up to 73, with the options it started with
  EXPECT_EQ(residues(primes[2]), 13u);  // 3, 5, .., 27
}

}  // namespace
}  // namespace scantest
