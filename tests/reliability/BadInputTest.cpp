// SPDX-License-Identifier: GPL-3.0-or-later
// Bad input in every field of the window: empty and blank texts, 27 and 28
// characters, signs, fractions, exponents, group separators, hexadecimal
// forms, non-ASCII digits and letters, control characters and texts of
// 100,000 characters. Each case either runs to the result written in its row
// or ends with a clear message in txErr; none may crash or hang, and rows
// filed before an error stay in the lists.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/BadInputs.h"
#include "support/FreshWindow.h"
#include "ui/Form1.h"

namespace reliability {
namespace {

using testsupport::k27;
using testsupport::k28;
using testsupport::kLongDigits;
using testsupport::kLongLetters;

/// The window after one Test press, summed up in one line:
///   the rows filed ("P2 C9", or the single row's list and number),
///   the captions of lbLogR and lbCubeRoot, and the status box.
struct Outcome {
  std::string filed;
  std::string logCaption;
  std::string rootCaption;
  std::string status;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << "{\"" << o.filed << "\", \"" << o.logCaption << "\", \"" << o.rootCaption << "\", \""
             << o.status << "\"}";
}
bool operator==(const Outcome& a, const Outcome& b) {
  return a.filed == b.filed && a.logCaption == b.logCaption && a.rootCaption == b.rootCaption &&
         a.status == b.status;
}

std::string Printable(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out.size() > 120 ? out.substr(0, 120) + "..." : out;
}

Outcome Summarise(const ui::Form1& form, bool single) {
  Outcome o;
  if (single) {
    if (form.lsPrimes.listCount() == 1) {
      o.filed = "prime " + form.lsPrimes.list(0).substr(0, form.lsPrimes.list(0).find(' '));
    } else if (form.lsComp.listCount() == 1) {
      o.filed = "composite " + form.lsComp.list(0).substr(0, form.lsComp.list(0).find(' '));
    }
  } else {
    o.filed = "P" + std::to_string(form.lsPrimes.listCount()) + " C" +
              std::to_string(form.lsComp.listCount());
  }
  o.logCaption = form.lbLogR.caption();
  o.rootCaption = form.lbCubeRoot.caption();
  o.status = Printable(form.txErr.text());
  return o;
}

/// An expected outcome as Summarise shows it (long texts cut short).
Outcome Shown(Outcome o) {
  o.status = Printable(o.status);
  return o;
}

struct Case {
  const char* name;
  std::string text;
  Outcome expected;
};

// --- The range fields: the text alone, as a single number ------------------

const std::string kNormal = "Status: Normal";
const std::string kTooLong = testsupport::kTooLongMessage;
const std::string kOverflow = "Error:\\r\\n" + testsupport::kOverflowMessage;
const std::string kEmpty = "Error:\\r\\n" + testsupport::kEmptyTextMessage;

std::string Mismatch(const std::string& quoted) {
  return "Error:\\r\\n" + testsupport::MismatchMessage(quoted);
}

const std::vector<Case> kRangeCases = {
    {"empty", "", {"", "", "", kEmpty}},
    {"blank", "   ", {"", "", "", kEmpty}},
    {"27 characters", k27, {"composite " + k27, "", "", kNormal}},
    {"28 characters", k28, {"", "", "", kTooLong}},
    {"plus sign", "+97", {"prime 97", "< 8", "", kNormal}},
    {"minus sign", "-97", {"composite -97", "", "", kNormal}},
    {"two signs", "--5", {"", "", "", Mismatch("--5")}},
    {"fraction", "2.5", {"composite 2.5", "", "", kNormal}},
    {"exponent", "1e3", {"composite 1000", "", "", kNormal}},
    {"huge exponent", "1E+99", {"", "", "", kOverflow}},
    {"group separators", "1,000,003", {"prime 1000003", "< 73", "", kNormal}},
    {"misplaced group separator", "1,00", {"", "", "", Mismatch("1,00")}},
    {"hexadecimal", "&H10&", {"", "", "", Mismatch("&H10&")}},
    {"arabic-indic digits", "\u0661\u0662\u0663", {"", "", "", Mismatch("\u0661\u0662\u0663")}},
    {"fullwidth letter", "\uFF58", {"", "", "", Mismatch("\uFF58")}},
    {"inner tab", "1\t2", {"", "", "", Mismatch("1\t2")}},
    {"control character", "\x01", {"", "", "", Mismatch("\x01")}},
    {"trailing line break", "97\r\n", {"", "", "", Mismatch("97\\r\\n")}},
    {"100,000 digits", kLongDigits, {"", "", "", kTooLong}},
    {"100,000 letters", kLongLetters, {"", "", "", kTooLong}},
};

TEST(BadInput, RangeFields) {
  for (const bool inEnd : {false, true}) {
    for (const Case& c : kRangeCases) {
      SCOPED_TRACE(std::string(inEnd ? "txEnd " : "txStart ") + c.name);
      testsupport::FreshWindow fresh;
      testsupport::FakePlatform& fake = fresh.platform;
      ui::Form1& form = fresh.form;
      form.txStart.userEdit(inEnd ? "" : c.text);
      form.txEnd.userEdit(inEnd ? c.text : "");
      form.Command1.click();
      EXPECT_EQ(Summarise(form, true), Shown(c.expected));
      EXPECT_FALSE(form.state.isRunning);
      EXPECT_EQ(fake.endRequests, 0);
      if (c.expected.status == kTooLong) {
        // The too-long field gets the focus and no run starts.
        EXPECT_TRUE((inEnd ? form.txEnd : form.txStart).hasFocus());
        EXPECT_EQ(form.Command2.caption(), "&Pause");
        EXPECT_EQ(fake.yields, 0u);
      }
    }
  }
}

// --- The option fields: a range of 20 to 30 with Root on -------------------

struct OptionCase {
  const char* name;
  platform::TextBox ui::Form1::*field;
  std::string text;
  Outcome expected;
};

std::vector<OptionCase> OptionCases() {
  using F = ui::Form1;
  // With the defaults the range gives P2 C9: 23 and 29 are primes, the
  // window of 29 is "2 - 3" and LogB's bound for 29 is "< 4".
  const Outcome normal = {"P2 C9", "< 4", "2 - 3", kNormal};
  const std::string divZero = "Error:\\r\\n" + testsupport::kDivisionByZeroMessage;
  return {
      {"defaults", &F::txBases, "10", normal},
      // txBases: the leading numeric value counts; "Auto" tests at least
      // the number's decimal order of bases.
      {"bases empty", &F::txBases, "", normal},
      {"bases blank", &F::txBases, "   ", normal},
      {"bases sign", &F::txBases, "-5", normal},
      {"bases fraction", &F::txBases, "2.5", normal},
      {"bases exponent", &F::txBases, "1e1", normal},
      {"bases groups", &F::txBases, "1,000", normal},
      {"bases hexadecimal", &F::txBases, "&H10&", normal},
      {"bases arabic-indic", &F::txBases, "\u0661\u0662", normal},
      {"bases fullwidth", &F::txBases, "\uFF58", normal},
      {"bases control", &F::txBases, "\x01", normal},
      {"bases 27", &F::txBases, k27, normal},
      {"bases 28", &F::txBases, k28, normal},
      {"bases 100,000 digits", &F::txBases, kLongDigits, {"P0 C3", "", "", kOverflow}},
      {"bases 100,000 letters", &F::txBases, kLongLetters, normal},
      // txLogB: a text that reads as a number is the base; anything else
      // gives the natural logarithm. A base without a logarithm gives "< 0".
      {"logb empty", &F::txLogB, "", {"P2 C9", "< 11", "2 - 3", kNormal}},
      {"logb blank", &F::txLogB, "   ", {"P2 C9", "< 11", "2 - 3", kNormal}},
      {"logb sign", &F::txLogB, "-5", {"P2 C9", "< 0", "2 - 3", kNormal}},
      {"logb one", &F::txLogB, "1", {"P2 C9", "< 0", "2 - 3", kNormal}},
      {"logb fraction", &F::txLogB, "2.5", {"P2 C9", "< 13", "2 - 3", kNormal}},
      {"logb exponent", &F::txLogB, "5e0", normal},
      {"logb groups", &F::txLogB, "1,000", {"P2 C9", "< 0", "2 - 3", kNormal}},
      {"logb hexadecimal", &F::txLogB, "&H10&", {"P2 C9", "< 11", "2 - 3", kNormal}},
      {"logb arabic-indic", &F::txLogB, "\u0665", {"P2 C9", "< 11", "2 - 3", kNormal}},
      {"logb fullwidth", &F::txLogB, "\uFF58", {"P2 C9", "< 11", "2 - 3", kNormal}},
      {"logb control", &F::txLogB, "\x01", {"P2 C9", "< 11", "2 - 3", kNormal}},
      {"logb 27", &F::txLogB, k27, {"P2 C9", "< 0", "2 - 3", kNormal}},
      {"logb 28", &F::txLogB, k28, {"P2 C9", "< 0", "2 - 3", kNormal}},
      {"logb 100,000 digits", &F::txLogB, kLongDigits, {"P2 C9", "< 0", "2 - 3", kNormal}},
      {"logb 100,000 letters", &F::txLogB, kLongLetters, {"P2 C9", "< 11", "2 - 3", kNormal}},
      // txLogx: a number multiplies; otherwise the first character is the
      // operator and the rest must be a number.
      {"logx empty", &F::txLogx, "", {"P2 C9", "< 2", "2 - 3", kNormal}},
      {"logx blank", &F::txLogx, "   ", {"P0 C3", "", "", Mismatch("  ")}},
      {"logx sign", &F::txLogx, "-5", {"P2 C9", "< -11", "2 - 3", kNormal}},
      {"logx fraction", &F::txLogx, "2.5", {"P2 C9", "< 5", "2 - 3", kNormal}},
      {"logx exponent", &F::txLogx, "1e1", {"P2 C9", "< 20", "2 - 3", kNormal}},
      {"logx groups", &F::txLogx, "1,000", {"P2 C9", "< 2092", "2 - 3", kNormal}},
      {"logx hexadecimal", &F::txLogx, "&H10&", {"P0 C3", "", "", Mismatch("H10&")}},
      {"logx arabic-indic", &F::txLogx, "^\u0662", {"P0 C3", "", "", Mismatch("\u0662")}},
      {"logx fullwidth", &F::txLogx, "\uFF58", {"P2 C9", "< 2", "2 - 3", kNormal}},
      {"logx control", &F::txLogx, "^\x01", {"P0 C3", "", "", Mismatch("\x01")}},
      {"logx 27", &F::txLogx, "^" + k27.substr(1), {"P0 C3", "", "", kOverflow}},
      {"logx 28", &F::txLogx, "^" + k27, {"P0 C3", "", "", kOverflow}},
      {"logx 100,000 digits", &F::txLogx, "^" + kLongDigits, {"P0 C3", "", "", kOverflow}},
      {"logx 100,000 letters", &F::txLogx, kLongLetters, {"P0 C3", "", "", Mismatch(kLongLetters.substr(1))}},
      // txExp: the leading numeric value is the root; one that cannot be
      // formed at the first number leaves the window at 0 - 0, a division
      // by zero.
      {"exp empty", &F::txExp, "", {"P1 C8", "< 4", "0 - 0", divZero}},
      {"exp blank", &F::txExp, "   ", {"P1 C8", "< 4", "0 - 0", divZero}},
      {"exp sign", &F::txExp, "-3", {"P1 C8", "< 4", "0 - 0", divZero}},
      {"exp fraction", &F::txExp, "2.5", {"P2 C9", "< 4", "2 - 3", kNormal}},
      {"exp exponent", &F::txExp, "3e0", normal},
      {"exp groups", &F::txExp, "1,000", {"P1 C10", "< 4", "21 - 36", kNormal}},
      {"exp hexadecimal", &F::txExp, "&H3&", normal},
      {"exp arabic-indic", &F::txExp, "\u0663", {"P1 C8", "< 4", "0 - 0", divZero}},
      {"exp fullwidth", &F::txExp, "\uFF58", {"P1 C8", "< 4", "0 - 0", divZero}},
      {"exp control", &F::txExp, "\x01", {"P1 C8", "< 4", "0 - 0", divZero}},
      {"exp 27", &F::txExp, k27, {"P1 C10", "< 4", "1 - 1", kNormal}},
      {"exp 28", &F::txExp, k28, {"P1 C10", "< 4", "1 - 1", kNormal}},
      {"exp 100,000 digits", &F::txExp, kLongDigits, {"P1 C8", "< 4", "0 - 0", divZero}},
      {"exp 100,000 letters", &F::txExp, kLongLetters, {"P1 C8", "< 4", "0 - 0", divZero}},
      // txCubeRoot: the text before and after the first "-"; a text without
      // one has no lower half (a message box says so when it is typed).
      {"window empty", &F::txCubeRoot, "", {"P2 C9", "< 4", "3 - 3", kNormal}},
      {"window blank", &F::txCubeRoot, "   ", {"P2 C9", "< 4", "3 - 3", kNormal}},
      {"window signs", &F::txCubeRoot, "-1--2", {"P2 C9", "< 4", "3 - 3", kNormal}},
      {"window fractions", &F::txCubeRoot, ".5-1.5", {"P1 C10", "< 4", "1 - 4", kNormal}},
      {"window exponents", &F::txCubeRoot, "1e0-2e0", {"P2 C9", "< 4", "3 - 6", kNormal}},
      {"window groups", &F::txCubeRoot, "1,5-2", {"P2 C9", "< 4", "3 - 6", kNormal}},
      {"window hexadecimal", &F::txCubeRoot, "&H1&-&H2&", {"P2 C9", "< 4", "3 - 6", kNormal}},
      {"window arabic-indic", &F::txCubeRoot, "\u0661-\u0662", {"P2 C9", "< 4", "3 - 3", kNormal}},
      {"window fullwidth", &F::txCubeRoot, "\uFF58-\uFF59", {"P2 C9", "< 4", "3 - 3", kNormal}},
      {"window control", &F::txCubeRoot, "\x01-\x02", {"P2 C9", "< 4", "3 - 3", kNormal}},
      {"window 27", &F::txCubeRoot, "0.75000000000000000000-1.25", normal},
      {"window 28", &F::txCubeRoot, "0.750000000000000000000-1.25", normal},
      {"window 100,000 digits", &F::txCubeRoot, kLongDigits, {"P2 C9", "< 4", "3 - 3", kNormal}},
      {"window 100,000 letters", &F::txCubeRoot, "1-" + kLongLetters, {"P2 C9", "< 4", "3 - 3", kNormal}},
  };
}

TEST(BadInput, OptionFields) {
  for (const OptionCase& c : OptionCases()) {
    SCOPED_TRACE(c.name);
    testsupport::FreshWindow fresh;
    testsupport::FakePlatform& fake = fresh.platform;
    ui::Form1& form = fresh.form;
    form.ckCube.userToggle();
    (form.*c.field).userEdit(c.text);
    form.txStart.userEdit("20");
    form.txEnd.userEdit("30");
    form.Command1.click();
    EXPECT_EQ(Summarise(form, false), Shown(c.expected));
    EXPECT_FALSE(form.state.isRunning);
    EXPECT_EQ(fake.endRequests, 0);
  }
}

}  // namespace
}  // namespace reliability
