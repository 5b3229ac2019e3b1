// The stages that judge a number, seen through the rows they leave: the
// candidate filter, the Fermat test and the LogB and Root samplings.

#include <functional>
#include <string>
#include <vector>

#include "scan/ScanFixture.h"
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

}  // namespace
}  // namespace scantest
