// SPDX-License-Identifier: GPL-3.0-or-later
// Bad input through the `scan` command, end to end: every field of the
// window as an argument, with empty and blank texts, 27 and 28 characters,
// signs, fractions, exponents, group separators, hexadecimal forms,
// non-ASCII digits and letters, control characters and 100,000-character
// texts. Each case runs to the rows written in its row or ends with
// "Error: ..." on stderr and exit status 1 (2 for arguments that make no
// command); rows printed before an error stay printed. A case that has not
// ended after 30 seconds is killed and fails.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "headless/RunScan.h"
#include "support/BadInputs.h"

namespace {

using headlesstest::RunScan;
using Result = headlesstest::ScanResult;

using testsupport::k27;
using testsupport::k28;
using testsupport::kLongDigits;
using testsupport::kLongLetters;

struct Case {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string firstRow;  ///< first line of stdout ("" for none)
  std::string errStart;  ///< how stderr begins
  int rows = -1;         ///< lines on stdout, when it matters
};

std::string Mismatch(const std::string& quoted) {
  return "Error: " + testsupport::MismatchMessage(quoted) + "\n";
}
const std::string kEmpty = "Error: " + testsupport::kEmptyTextMessage + "\n";
const std::string kTooLong = "Error: " + testsupport::kTooLongMessage + "\n";
const std::string kOverflow = "Error: " + testsupport::kOverflowMessage + "\n";
const std::string kDone = "1 numbers tested";

// The range, as START alone (a single number, as with an empty end field).
const std::vector<Case> kRangeCases = {
    {"empty", {""}, 1, "", kEmpty},
    {"blank", {"   "}, 1, "", kEmpty},
    {"27 characters", {k27}, 0, "verdict\tComposite", kDone},
    {"28 characters", {k28}, 1, "", kTooLong},
    {"plus sign", {"+97"}, 0, "verdict\tPrime", kDone},
    {"minus sign", {"-97"}, 0, "composites\t-97   :   ", "0 numbers tested"},
    {"two signs", {"--", "--5"}, 1, "", Mismatch("--5")},
    {"fraction", {"2.5"}, 0, "verdict\tComposite", kDone},
    {"exponent", {"1e3"}, 0, "verdict\tComposite", kDone},
    {"huge exponent", {"1E+99"}, 1, "", kOverflow},
    {"group separators", {"1,000,003"}, 0, "verdict\tPrime", kDone},
    {"misplaced group separator", {"1,00"}, 1, "", Mismatch("1,00")},
    {"hexadecimal", {"&H10&"}, 1, "", Mismatch("&H10&")},
    {"arabic-indic digits", {"\u0661\u0662\u0663"}, 1, "", Mismatch("\u0661\u0662\u0663")},
    {"fullwidth letter", {"\uFF58"}, 1, "", Mismatch("\uFF58")},
    {"inner tab", {"1\t2"}, 1, "", Mismatch("1\\x092")},
    {"trailing line break", {"97\r\n"}, 1, "", Mismatch("97\\x0D\\x0A")},
    {"right-to-left override", {"\u202E" "79"}, 1, "", Mismatch("\\u202E" "79")},
    {"invalid UTF-8", {"9\xFF" "7"}, 1, "", Mismatch("9\uFFFD" "7")},
    {"100,000 digits", {kLongDigits}, 1, "", kTooLong},
    {"100,000 letters", {kLongLetters}, 1, "", kTooLong},
    // The end field: the same reading, and START above END collapses.
    {"end 28 characters", {"5", k28}, 1, "", kTooLong},
    {"end letters", {"5", "abc"}, 1, "", Mismatch("abc")},
    {"end below start", {"97", "5"}, 0, "verdict\tPrime", kDone},
};

// The option fields over 20 .. 30 with Root on. 20, 21 and 22 are filed
// before the sampling first runs (23), so an error there leaves three rows;
// an error in the Root window strikes at 29, after nine rows.
const std::string kRow20 = "composites\t20   :   2";
const std::string kSummary = "11 numbers tested";

const std::vector<Case> kOptionCases = {
    // No base to test ("Auto" with a count of 0 and a decimal order of 1):
    // 25 passes the Fermat stage and LogB reports it, one row more.
    {"bases empty", {"--root", "--bases=", "20", "30"}, 0, kRow20, kSummary, 12},
    {"bases letters", {"--root", "--bases=\uFF58", "20", "30"}, 0, kRow20, kSummary, 12},
    {"bases hexadecimal", {"--root", "--bases=&H10&", "20", "30"}, 0, kRow20, kSummary, 11},
    {"bases 28", {"--root", "--bases=" + k28, "20", "30"}, 0, kRow20, kSummary, 11},
    {"bases 100,000 digits", {"--root", "--bases=" + kLongDigits, "20", "30"}, 1, kRow20, kOverflow, 3},
    {"logb empty", {"--root", "--logb=", "20", "30"}, 0, kRow20, kSummary, 11},
    {"logb groups", {"--root", "--logb=1,000", "20", "30"}, 0, kRow20, kSummary, 11},
    {"logb sign", {"--root", "--logb=-5", "20", "30"}, 0, kRow20, kSummary, 11},
    {"logb 100,000 digits", {"--root", "--logb=" + kLongDigits, "20", "30"}, 0, kRow20, kSummary, 11},
    {"logx blank", {"--root", "--logx= ", "20", "30"}, 0, kRow20, kSummary, 11},
    {"logx hexadecimal", {"--root", "--logx=&H10&", "20", "30"}, 1, kRow20, Mismatch("H10&"), 3},
    {"logx control", {"--root", "--logx=^\x02", "20", "30"}, 1, kRow20, Mismatch("\\x02"), 3},
    {"logx 27", {"--root", "--logx=^" + k27.substr(1), "20", "30"}, 1, kRow20, kOverflow, 3},
    {"logx 100,000 letters", {"--root", "--logx=" + kLongLetters, "20", "30"}, 1, kRow20,
     "Error: Type mismatch: \"xxx", 3},
    {"exp empty", {"--root", "--exp=", "20", "30"}, 1, kRow20, "Error: Division by zero\n", 9},
    {"exp sign", {"--root", "--exp=-3", "20", "30"}, 1, kRow20, "Error: Division by zero\n", 9},
    {"exp arabic-indic", {"--root", "--exp=\u0663", "20", "30"}, 1, kRow20, "Error: Division by zero\n", 9},
    {"exp 100,000 digits", {"--root", "--exp=" + kLongDigits, "20", "30"}, 1, kRow20,
     "Error: Division by zero\n", 9},
    {"window signs", {"--root", "--window=-1--2", "20", "30"}, 0, kRow20, kSummary, 11},
    {"window without hyphen", {"--root", "--window=5", "20", "30"}, 0, kRow20,
     "CorvanicTest: Use a range: 2 values separated with a hyphen.\n", 11},
    {"window 100,000 letters", {"--root", "--window=1-" + kLongLetters, "20", "30"}, 0, kRow20,
     kSummary, 11},
    // Arguments that make no command.
    {"unknown mode", {"--mode=\uFF58", "5"}, 2, "", "Unknown mode", 0},
    {"missing value", {"--logx"}, 2, "", "Missing value after '--logx'.", 0},
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = RunScan(c.args);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, c.status) << r.err.substr(0, 300);
    const std::string first = r.out.substr(0, r.out.find('\n'));
    EXPECT_EQ(first.substr(0, c.firstRow.size()), c.firstRow);
    if (c.firstRow.empty()) {
      EXPECT_EQ(r.out, "");
    }
    if (c.status == 2) {
      EXPECT_NE(r.err.find(c.errStart), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err.substr(0, c.errStart.size()), c.errStart) << r.err.substr(0, 300);
    }
    if (c.rows >= 0) {
      EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), c.rows);
    }
  }
}

TEST(BadInput, RangeArguments) { RunCases(kRangeCases); }

TEST(BadInput, OptionArguments) { RunCases(kOptionCases); }

// Control and bidirectional characters in a quoted text are spelled out,
// also where the text begins with one (as the old option reader's mark).
TEST(BadInput, ControlCharacterBeforeANumber) {
  const Result r = RunScan({"\x01" "97"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, Mismatch("\\x01" "97"));
  const Result usage = RunScan({"--\u2067x", "5"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.err.find("Unknown option '\\u2067x'."), std::string::npos) << usage.err;
}

}  // namespace
