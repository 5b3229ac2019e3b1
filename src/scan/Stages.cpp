// The stages that judge one number: the candidate filter (Base 6, or the
// check by 2 and 5), the Fermat test, and the two residue samplings (LogB
// and Root). Each reads its option controls at the moment it needs them, so
// a change made inside a yield applies from the next read.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "bignum/Module1.h"
#include "bignum/Module2.h"
#include "factors/TrialDivision.h"
#include "platform/CheckedMath.h"
#include "platform/NumberText.h"
#include "platform/RunError.h"
#include "platform/Utf8.h"
#include "scan/ScanRun.h"
#include "ui/Form1.h"

namespace scan {

using platform::Divide;
using platform::ErrorKind;
using platform::Ln;
using platform::Multiply;
using platform::Number;
using platform::Power;
using platform::RunError;

void AppendGeneral(std::string& out, double value) {
  // Whole values below 10^15 are their digits in the general form.
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits,
                                   static_cast<std::int64_t>(value)).ptr;
    out.append(digits, end);
  } else {
    out += platform::FormatGeneral(value);
  }
}

// ---------------------------------------------------------------------------
// Residue text

void ResidueText::appendResidue(double residue) {
  if (omitted_ == 0 && text_.size() + 3 + 24 <= kMaxResidueText) {
    text_.append("   ");
    AppendGeneral(text_, residue);
  } else {
    ++omitted_;
  }
}

void ResidueText::appendMark(std::string_view mark) {
  if (omitted_ == 0 && text_.size() + mark.size() <= kMaxResidueText) text_.append(mark);
}

void ResidueText::appendTo(std::string& row) const {
  row.append(text_);
  if (omitted_ != 0) {
    row.append("   ... (");
    AppendGeneral(row, static_cast<double>(omitted_));
    row.append(omitted_ == 1 ? " more residue)" : " more residues)");
  }
}

namespace {

/// 2^31: from here on the Fermat test goes through DecToHex and HexToDec.
const Number kTwoTo31 = Number(std::int64_t{2147483648});
/// Below 10^15 a Number and its double are the same whole value.
const Number kExactDoubleLimit = Number(std::int64_t{1000000000000000});

/// b >= n for a whole double b, compared as the mixed arithmetic does.
bool BaseReachesNumber(double b, const Number& n, double nDouble, bool nIsSmall) {
  if (nIsSmall) return b >= nDouble;
  return Number::FromDouble(b) >= n;
}

/// b^n mod n for a base b below n that does not divide n.
double FermatResidue(ui::Form1& form, ScanRun& run, const Number& n, double nDouble, double b) {
  if (n < 10) return factors::ModOf(std::pow(b, nDouble) - b, n);
  platform::Platform& platform = form.platform();
  if (n < kTwoTo31) {
    if (!run.modulusHexValid) {
      run.modulusHex = bignum::NumberToHex8(nDouble);
      run.modulusHexValid = true;
    }
    const std::string base = bignum::NumberToHex8(b);
    return bignum::HexToNumber(bignum::ModPowHex(base, run.modulusHex, run.modulusHex, platform));
  }
  if (!run.modulusHexValid) {
    run.modulusHex = bignum::DecToHex(n);
    run.modulusHexValid = true;
  }
  const std::string base = bignum::DecToHex(b);
  const auto residue =
      bignum::HexToDec(bignum::ModPowHex(base, run.modulusHex, run.modulusHex, platform));
  if (!residue) throw RunError(ErrorKind::Overflow);
  return residue->toDouble();
}

/// The first character of a UTF-8 text (empty for an empty text).
std::string_view FirstCharacter(std::string_view text) {
  return text.empty() ? text : text.substr(0, platform::CharacterEnd(text, 0));
}

}  // namespace

// ---------------------------------------------------------------------------
// Candidate filter

Verdict CandidateFilter(ui::Form1& form, ScanRun& run) {
  const Number& n = form.state.curN;
  if (form.ckBase6.checked()) {
    if (n <= 6) return Verdict::Next;  // no residue text, b6 untouched
    const double r6 = factors::ModOf(n, 6);
    std::string text;
    AppendGeneral(text, r6);
    if (!run.singleNumber && r6 != 1 && r6 != 5) {
      run.residues.assign(text);  // "3": no ";" for a number the filter rejects
      return Verdict::Composite;
    }
    text += ';';
    run.residues.assign(text);
    form.state.b6 = text;
    return Verdict::Next;
  }
  // Without Base 6: multiples of 2 and 5 go, except 2 and 5 themselves; a
  // single number is not filtered at all.
  if (run.singleNumber) return Verdict::Next;
  if (n > 2 && factors::ModOf(n, 2) == 0) return Verdict::Composite;
  if (n > 5 && factors::ModOf(n, 5) == 0) return Verdict::Composite;
  return Verdict::Next;
}

// ---------------------------------------------------------------------------
// Fermat test

Verdict FermatTest(ui::Form1& form, ScanRun& run) {
  if (!form.ckFermat.checked()) return Verdict::Next;
  const Number& n = form.state.curN;
  const double nDouble = n.toDouble();
  const bool nIsSmall = n < kExactDoubleLimit;

  // The double quotient decides: 1000 gives 2, 10^6 gives 5.
  const double decimalOrder = std::floor(std::log(nDouble) / std::log(10.0));
  const std::string& basesText = form.txBases.text();
  const double t = platform::LeadingValue(basesText);
  double baseCount;
  if (form.cbCorvanic.listIndex() == 0) {
    baseCount = t > decimalOrder ? t : decimalOrder;  // "Auto": at least decimalOrder
  } else {
    baseCount = !basesText.empty() ? t : decimalOrder;  // "All", "First"
  }

  run.modulusHexValid = false;
  for (double b = 2; b <= baseCount && b < kExactCounterLimit; b += 1) {
    CheckStopPatience(form.state.stopRequested, run);
    if (BaseReachesNumber(b, n, nDouble, nIsSmall)) break;
    if (factors::ModOf(n, b) == 0) return Verdict::Rejected;
    const double residue = FermatResidue(form, run, n, nDouble, b);
    if (residue != 0 && residue != b) return Verdict::Rejected;
    // The mode is read again at every passing base: "First" stops here.
    if (form.cbCorvanic.listIndex() == 2) break;
  }
  return Verdict::Next;
}

// ---------------------------------------------------------------------------
// LogB sampling

Verdict LogBSampling(ui::Form1& form, ScanRun& run) {
  if (!form.ckLog.checked()) return Verdict::Next;
  const Number& n = form.state.curN;
  const platform::NumberFormat& format = form.platform().numberFormat();

  // Multiplier: a text that is a number multiplies; otherwise its first
  // character is the operator and the rest the operand ("^2" squares).
  const std::string& logx = form.txLogx.text();
  std::string_view logOperator;
  Number logMultiplier = 1;
  if (platform::ReadsAsNumber(logx, format)) {
    logOperator = "*";
    logMultiplier = platform::ParseNumber(logx, format);
  } else {
    logOperator = FirstCharacter(logx);
    const std::string_view rest = std::string_view(logx).substr(logOperator.size());
    if (!rest.empty()) logMultiplier = platform::ParseNumber(rest, format);
  }

  // The logarithm. A base without one (1, 0, negatives) gives the bound 0
  // for this number: no residues, caption "< 0". The bound is never carried
  // over from the previous number, so it cannot compound from number to
  // number while such a base stands in txLogB.
  const double nDouble = n.toDouble();
  bool haveLog = true;
  double logBound = 0;
  try {
    const std::string& logb = form.txLogB.text();
    if (platform::ReadsAsNumber(logb, format)) {
      logBound = Divide(Ln(nDouble), Ln(platform::LeadingValue(logb)));
    } else {
      logBound = Ln(nDouble);
    }
  } catch (const RunError&) {
    haveLog = false;
    logBound = 0;
  }

  double loopBound = logBound;
  std::string caption = "< ";
  if (!haveLog) {
    caption += '0';
  } else if (logOperator == "*") {
    const Number exactBound = logMultiplier * logBound;
    caption += platform::Floor(exactBound).toText();
    loopBound = exactBound.toDouble();
  } else {
    loopBound = Power(logBound, logMultiplier.toDouble());
    AppendGeneral(caption, std::floor(loopBound));
  }
  form.lbLogR.setCaption(std::move(caption));

  platform::Platform& platform = form.platform();
  for (double k = 3; k <= loopBound && k < kExactCounterLimit; k += 2) {
    CheckStopPatience(form.state.stopRequested, run);
    const double r = factors::ModOf(n, k);
    run.residues.appendResidue(r);
    // The number itself is no witness (7 mod 7 with a large bound).
    if (r == 0 && !(k == nDouble && Number::FromDouble(k) == n)) {
      AddPseudoprime(form);
      return Verdict::Rejected;
    }
    platform.yield();
    platform.repaintNow();
  }
  return Verdict::Next;
}

// ---------------------------------------------------------------------------
// Root sampling

Verdict RootSampling(ui::Form1& form, ScanRun& run) {
  const Number& n = form.state.curN;
  if (!form.ckCube.checked() || n <= 23) return Verdict::Accepted;

  // The window, statement by statement: a step that fails keeps the value
  // the previous number of the run left (empty or 0 at the first).
  const std::string& window = form.txCubeRoot.text();
  const std::size_t dash = window.find('-');
  if (dash != std::string::npos) {
    run.lowerText.assign(window, 0, dash);
    run.upperText.assign(window, dash + 1);
  } else {
    run.upperText = window;  // no lower half: the previous one stays
  }
  try {
    run.rootValue =
        std::floor(Power(n.toDouble(), Divide(1, platform::LeadingValue(form.txExp.text()))));
  } catch (const RunError&) {
  }
  try {
    run.windowLow = std::floor(Multiply(platform::LeadingValue(run.lowerText), run.rootValue));
  } catch (const RunError&) {
  }
  try {
    run.windowHigh = std::floor(Multiply(platform::LeadingValue(run.upperText), run.rootValue));
  } catch (const RunError&) {
  }
  if (run.windowLow == 0) run.windowLow = run.rootValue;
  if (run.windowHigh == 0) run.windowHigh = run.rootValue;
  std::string caption;
  AppendGeneral(caption, run.windowLow);
  caption += " - ";
  AppendGeneral(caption, run.windowHigh);
  form.lbCubeRoot.setCaption(std::move(caption));

  if (form.ckLog.checked()) run.residues.appendMark(",");
  // A divisor of 0 in the window raises DivisionByZero and ends the run.
  // The loop has no yield of its own per divisor, but its window grows with
  // the root: some 10^8 divisors for a 27-digit number with the defaults,
  // and about n itself with txExp 1. So that such a window does not freeze
  // the program, pending events run every kRootYieldEvery divisors; a stop
  // request still takes effect after the number, as everywhere.
  platform::Platform& platform = form.platform();
  std::uint32_t sinceYield = 0;
  for (double k = run.windowLow; k <= run.windowHigh && k < kExactCounterLimit; k += 1) {
    CheckStopPatience(form.state.stopRequested, run);
    const double r = factors::ModOf(n, k);
    run.residues.appendResidue(r);
    if (r == 0) {  // no exemption for k = n or k = 1 here
      AddPseudoprime(form);
      return Verdict::Rejected;
    }
    if (++sinceYield == kRootYieldEvery) {
      sinceYield = 0;
      platform.yield();
    }
  }
  return Verdict::Accepted;
}

// ---------------------------------------------------------------------------

void JudgeNumber(ui::Form1& form, ScanRun& run) {
  Verdict verdict = CandidateFilter(form, run);
  if (verdict == Verdict::Next) verdict = FermatTest(form, run);
  if (verdict == Verdict::Next) verdict = LogBSampling(form, run);
  if (verdict == Verdict::Next) verdict = RootSampling(form, run);
  switch (verdict) {
    case Verdict::Composite:
      CompositeEntry(form, run);
      break;
    case Verdict::Rejected:
      RejectionPath(form, run);
      break;
    case Verdict::Next:
    case Verdict::Accepted:
      AcceptancePath(form, run);
      break;
  }
}

}  // namespace scan
