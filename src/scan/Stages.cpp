// SPDX-License-Identifier: GPL-3.0-or-later
// The stages that judge one number: the candidate filter (Base 6, or the
// check by 2 and 5), the Fermat test, and the two residue samplings (LogB
// and Root). Each reads its option controls at the moment it needs them, so
// a change made inside a yield applies from the next read; what a stage
// derives from an option text is remade only when the text box's change
// count has moved since (TextSeen).
// The Fermat residue itself is in FermatResidue.cpp; the test computes it
// for the prime bases of a whole number only, and LogB takes the residues of
// whole numbers by the run's reciprocals (Reciprocals.h).

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "factors/TrialDivision.h"
#include "platform/CheckedMath.h"
#include "platform/Controls.h"
#include "platform/NumberText.h"
#include "platform/RunError.h"
#include "platform/Utf8.h"
#include "scan/Reciprocals.h"
#include "scan/RootWindow.h"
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

void ResidueText::put(std::string_view text) {
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kCapacity);
  std::memcpy(buffer_.get() + size_, text.data(), text.size());
  size_ += text.size();
}

void ResidueText::appendWholeResidue(std::uint64_t residue) {
  if (omitted_ != 0 || size_ + 3 + 24 > kMaxResidueText) {
    ++omitted_;
    return;
  }
  // The blanks and the digits written in place.
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kCapacity);
  char* p = buffer_.get() + size_;
  p[0] = p[1] = p[2] = ' ';
  size_ = static_cast<std::size_t>(std::to_chars(p + 3, p + 3 + 20, residue).ptr - buffer_.get());
}

void ResidueText::appendResidue(double residue) {
  if (residue >= 0 && residue < 1e15 && residue == std::floor(residue)) {
    // The usual residue, a small whole number: its digits are the general form.
    appendWholeResidue(static_cast<std::uint64_t>(residue));
    return;
  }
  if (omitted_ != 0 || size_ + 3 + 24 > kMaxResidueText) {
    ++omitted_;
    return;
  }
  std::string text = "   ";
  AppendGeneral(text, residue);
  put(text);
}

void ResidueText::appendTo(std::string& row) const {
  row.append(stored());
  if (omitted_ != 0) {
    row.append("   ... (");
    AppendGeneral(row, static_cast<double>(omitted_));
    row.append(omitted_ == 1 ? " more residue)" : " more residues)");
  }
}

namespace {

/// Below 10^15 a Number and its double are the same whole value.
const Number kExactDoubleLimit = Number(std::int64_t{1000000000000000});

/// b >= n for a whole double b, compared as the mixed arithmetic does.
bool BaseReachesNumber(double b, const Number& n, double nDouble, bool nIsSmall) {
  if (nIsSmall) return b >= nDouble;
  // From 10^15 on n is beyond every base below 10^15, which converts exactly.
  if (b < 1e15) return false;
  return Number::FromDouble(b) >= n;
}

/// The leading numeric value of a text box's text, remade when it changed.
double LeadingValueOf(const platform::TextBox& box, TextSeen& seen, double& value) {
  if (seen.stale(box)) {
    value = platform::LeadingValue(box.text());
    seen.remember(box);
  }
  return value;
}

/// The leading numeric value of a text, or no value where reading it raises
/// (a value beyond a double, too many "&H" digits).
std::optional<double> LeadingValueOrNone(std::string_view text) {
  try {
    return platform::LeadingValue(text);
  } catch (const RunError&) {
    return std::nullopt;
  }
}

/// The Root window text split at its first "-": the lower bound's text only
/// when there is a dash, the upper bound's always.
struct WindowTexts {
  std::optional<std::string_view> lower;
  std::string_view upper;
};

WindowTexts SplitWindow(std::string_view window) {
  const std::size_t dash = window.find('-');
  if (dash == std::string_view::npos) return {std::nullopt, window};
  return {window.substr(0, dash), window.substr(dash + 1)};
}

/// 1 / txExp, the power that makes the root, or no value where it raises
/// (txExp no number, 0, or so small that the quotient passes a double).
std::optional<double> RootExponentOf(std::string_view expText) {
  try {
    return Divide(1, platform::LeadingValue(expText));
  } catch (const RunError&) {
    return std::nullopt;
  }
}

/// The first character of a UTF-8 text (empty for an empty text).
std::string_view FirstCharacter(std::string_view text) {
  return text.empty() ? text : text.substr(0, platform::CharacterEnd(text, 0));
}

}  // namespace

bool TextSeen::stale(const platform::TextBox& box) const {
  return !seen_ || *seen_ != box.changeCount();
}

void TextSeen::remember(const platform::TextBox& box) { seen_ = box.changeCount(); }

double NextCounter(double k, double step) {
  const double next = k + step;
  if (next == k) throw RunError(ErrorKind::Overflow);
  return next;
}

// ---------------------------------------------------------------------------
// Candidate filter

namespace {

/// n mod 6 as ModOf gives it: a whole, non-negative n by its coefficient
/// (2^64 = 4 mod 6, and the divisions by a constant compile to
/// multiplications), anything else by ModOf.
double Mod6(const Number& n) {
  if (n.scale() != 0 || n.isNegative()) return factors::ModOf(n, 6);
  const Number::Coefficient c = n.coefficient();
  const auto high = static_cast<std::uint64_t>(c >> 64);
  const auto low = static_cast<std::uint64_t>(c);
  return static_cast<double>((high % 6 * 4 + low % 6) % 6);
}

}  // namespace

Verdict CandidateFilter(ui::Form1& form, ScanRun& run) {
  const Number& n = form.state.curN;
  if (form.ckBase6.checked()) {
    if (n <= 6) return Verdict::Next;  // no residue text, b6 untouched
    const double r6 = Mod6(n);
    std::string text;
    if (r6 == std::floor(r6)) {
      text += static_cast<char>('0' + static_cast<int>(r6));  // a whole residue is one digit
    } else {
      AppendGeneral(text, r6);
    }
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

namespace {

/// Bases below this have their compositeness in a table.
constexpr std::size_t kTabledBases = 1024;

/// Which bases below kTabledBases are composite.
constexpr std::array<bool, kTabledBases> kCompositeBase = [] {
  std::array<bool, kTabledBases> composite{};
  for (std::size_t p = 2; p * p < kTabledBases; ++p) {
    if (composite[p]) continue;
    for (std::size_t m = p * p; m < kTabledBases; m += p) composite[m] = true;
  }
  return composite;
}();

/// Whether base b of a whole n (n >= 10) passes without an exponentiation
/// of its own: b = a c is composite and every base below it has passed. If
/// a^n = a and c^n = c (mod n), then b^n = b; where one of them gives 0, b^n
/// gives 0; either passes. The residue it would give (b or 0) is small, so
/// it raises nothing the computed one would. A base that divides n is
/// rejected before this is asked.
bool PassesByItsFactors(double b, const Number& n) {
  return n.scale() == 0 && n >= 10 && b < static_cast<double>(kTabledBases) &&
         kCompositeBase[static_cast<std::size_t>(b)];
}

}  // namespace

Verdict FermatTest(ui::Form1& form, ScanRun& run) {
  if (!form.ckFermat.checked()) return Verdict::Next;
  const Number& n = form.state.curN;
  const double nDouble = n.toDouble();
  const bool nIsSmall = n < kExactDoubleLimit;

  // The double quotient decides: 1000 gives 2, 10^6 gives 5.
  const double decimalOrder = std::floor(std::log(nDouble) / std::log(10.0));
  const double t = LeadingValueOf(form.txBases, run.basesSeen, run.basesValue);
  double baseCount;
  if (form.cbCorvanic.listIndex() == 0) {
    baseCount = t > decimalOrder ? t : decimalOrder;  // "Auto": at least decimalOrder
  } else {
    baseCount = !form.txBases.text().empty() ? t : decimalOrder;  // "All", "First"
  }

  run.fermatModulus.reset();
  platform::Platform& platform = form.platform();
  for (double b = 2; b <= baseCount; b = NextCounter(b, 1)) {
    CheckStopPatience(form.state.stopRequested, run);
    if (BaseReachesNumber(b, n, nDouble, nIsSmall)) break;
    if (factors::ModOf(n, b) == 0) return Verdict::Rejected;
    // Every base before this one has passed (a failing one returned).
    if (!PassesByItsFactors(b, n)) {
      const double residue = FermatResidue(platform, run, n, nDouble, b);
      if (residue != 0 && residue != b) return Verdict::Rejected;
    }
    // The mode is read again at every passing base: "First" stops here.
    if (form.cbCorvanic.listIndex() == 2) break;
  }
  return Verdict::Next;
}

// ---------------------------------------------------------------------------
// LogB sampling

namespace {

/// What txLogx makes of the bound: a text that is a number multiplies;
/// otherwise its first character is the operator and the rest the operand
/// ("^2" squares, "*3" triples, "^" alone is the power 1). A rest that is no
/// number raises, at every number, ending the run.
LogMultiplier LogMultiplierOf(const std::string& logx, const platform::NumberFormat& format) {
  LogMultiplier multiplier;
  if (platform::ReadsAsNumber(logx, format)) {
    multiplier.times = true;
    multiplier.value = platform::ParseNumber(logx, format);
  } else {
    const std::string_view logOperator = FirstCharacter(logx);
    const std::string_view rest = std::string_view(logx).substr(logOperator.size());
    multiplier.times = logOperator == "*";
    if (!rest.empty()) multiplier.value = platform::ParseNumber(rest, format);
  }
  multiplier.power = multiplier.value.toDouble();
  return multiplier;
}

/// Reads txLogB into the run: a text that is no number ("e") means the
/// natural logarithm; a number is the base, whose ln is kept (none for a
/// base without one: 0 and negatives).
void ReadLogBase(ScanRun& run, const std::string& logb, const platform::NumberFormat& format) {
  run.naturalLog = !platform::ReadsAsNumber(logb, format);
  run.lnLogBase.reset();
  if (run.naturalLog) return;
  try {
    run.lnLogBase = Ln(platform::LeadingValue(logb));
  } catch (const RunError&) {
  }
}

/// The logarithm of n to the LogB base, or none where it cannot be formed
/// (a base without logarithm, or the base 1, whose ln of 0 makes the
/// quotient a division by zero).
std::optional<double> LogOfNumber(const ScanRun& run, double nDouble) {
  try {
    if (run.naturalLog) return Ln(nDouble);
    if (run.lnLogBase) return Divide(Ln(nDouble), *run.lnLogBase);
  } catch (const RunError&) {
  }
  return std::nullopt;
}

/// The LogB divisors' bound and the caption of lbLogR that shows it.
struct LogBBound {
  double loop = 0;      ///< the last odd divisor is at most this
  std::string caption;  ///< "< " and the bound's whole part
};

/// The bound from the logarithm and the multiplier: "*" multiplies in the
/// exact decimal (the caption shows that product's floor), any other operator
/// raises the logarithm to the power in doubles. Without a logarithm the
/// bound is 0: no residues, caption "< 0". It is never carried over from the
/// previous number, so it cannot compound from number to number while a
/// base without logarithm stands in txLogB.
LogBBound BoundOf(const std::optional<double>& log, const LogMultiplier& multiplier) {
  LogBBound bound;
  bound.caption = "< ";
  if (!log) {
    bound.caption += '0';
  } else if (multiplier.times) {
    const Number exactBound = multiplier.value * *log;
    bound.caption += platform::Floor(exactBound).toText();
    bound.loop = exactBound.toDouble();
  } else {
    bound.loop = Power(*log, multiplier.power);
    AppendGeneral(bound.caption, std::floor(bound.loop));
  }
  return bound;
}

/// n modulo the odd divisors 3, 5, 7, ... up to the bound, each residue into
/// the residue text, with a yield and a repaint after each. A zero residue
/// reports the pseudoprime, except from n itself (7 mod 7 with a large
/// bound is no witness). A whole number (the scan's, from a whole start)
/// takes its residues by the run's reciprocals up to their last divisor,
/// anything else by ModOf; the values are the same.
Verdict SampleOddDivisors(ui::Form1& form, ScanRun& run, double loopBound) {
  const Number& n = form.state.curN;
  const double nDouble = n.toDouble();
  const bool whole = n.scale() == 0 && !n.isNegative();
  if (whole) {
    run.oddReciprocals.reach(loopBound);
    // A residue is below its divisor, the last of which is 2 size + 1.
    run.residueCells.reach(2 * run.oddReciprocals.size() + 1);
  }
  const std::size_t byReciprocal = whole ? run.oddReciprocals.size() : 0;
  platform::Platform& platform = form.platform();
  std::size_t i = 0;  // k = 2 i + 3
  for (double k = 3; k <= loopBound; k = NextCounter(k, 2), ++i) {
    CheckStopPatience(form.state.stopRequested, run);
    bool zero = false;
    if (i < byReciprocal) {
      const std::uint64_t r = run.oddReciprocals[i].mod(n.coefficient());
      run.residues.appendCell(run.residueCells[r]);
      zero = r == 0;
    } else {
      const double r = factors::ModOf(n, k);
      run.residues.appendResidue(r);
      zero = r == 0;
    }
    if (zero && !(k == nDouble && Number::FromDouble(k) == n)) {
      AddPseudoprime(form);
      return Verdict::Rejected;
    }
    platform.yield();
    platform.repaintNow();
  }
  return Verdict::Next;
}

}  // namespace

Verdict LogBSampling(ui::Form1& form, ScanRun& run) {
  if (!form.ckLog.checked()) return Verdict::Next;
  const platform::NumberFormat& format = form.platform().numberFormat();
  if (run.logxSeen.stale(form.txLogx)) {
    run.logMultiplier = LogMultiplierOf(form.txLogx.text(), format);
    run.logxSeen.remember(form.txLogx);
  }
  if (run.logbSeen.stale(form.txLogB)) {
    ReadLogBase(run, form.txLogB.text(), format);
    run.logbSeen.remember(form.txLogB);
  }
  LogBBound bound = BoundOf(LogOfNumber(run, form.state.curN.toDouble()), run.logMultiplier);
  form.lbLogR.setCaption(std::move(bound.caption));
  return SampleOddDivisors(form, run, bound.loop);
}

// ---------------------------------------------------------------------------
// Root sampling

Verdict RootSampling(ui::Form1& form, ScanRun& run) {
  const Number& n = form.state.curN;
  if (!form.ckCube.checked() || n <= 23) return Verdict::Accepted;

  // The window, statement by statement: a step that fails keeps the value
  // the previous number of the run left (empty or 0 at the first).
  if (run.windowSeen.stale(form.txCubeRoot)) {
    const WindowTexts texts = SplitWindow(form.txCubeRoot.text());
    if (texts.lower) run.lowerText = *texts.lower;  // no lower half: the previous one stays
    run.upperText = texts.upper;
    run.lowerValue = LeadingValueOrNone(run.lowerText);
    run.upperValue = LeadingValueOrNone(run.upperText);
    run.windowSeen.remember(form.txCubeRoot);
  }
  if (run.expSeen.stale(form.txExp)) {
    run.rootExponent = RootExponentOf(form.txExp.text());
    run.expSeen.remember(form.txExp);
  }
  if (run.rootExponent) {
    try {
      run.rootValue = std::floor(Power(n.toDouble(), *run.rootExponent));
    } catch (const RunError&) {
    }
  }
  try {
    if (run.lowerValue) run.windowLow = std::floor(Multiply(*run.lowerValue, run.rootValue));
  } catch (const RunError&) {
  }
  try {
    if (run.upperValue) run.windowHigh = std::floor(Multiply(*run.upperValue, run.rootValue));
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
  for (double k = run.windowLow; k <= run.windowHigh; k = NextCounter(k, 1)) {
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

namespace {

/// ln of the largest double: a power whose logarithm passes it overflows.
/// The checks keep a margin on both sides, so that a rounding of std::pow
/// near the limit cannot make a "never" or "always" wrong.
constexpr double kLogMax = 709.782712893384;
constexpr double kLogMargin = 0.01;

}  // namespace

std::optional<RootCarry> RootWindowCarries(const RootOptions& root, const Range& range) {
  if (!root.on) return std::nullopt;
  // Only numbers above 23 reach the Root window.
  const double high = range.endN.toDouble();
  if (!(high > 23)) return std::nullopt;
  const double low = std::max(range.startN.toDouble(), 23.0);

  // rootValue = floor(n ^ b). Without b the step fails for every number and
  // rootValue stays 0 all along; then both window ends are 0 times it, or
  // keep 0, whatever the window text.
  const std::optional<double> exponent = RootExponentOf(root.exp);
  if (!exponent) return std::nullopt;
  const double b = *exponent;
  // ln of the largest rootValue of the range; n ^ b grows with n for b > 0,
  // and stays at most 1 for b <= 0.
  double logRootHigh = 0;
  if (b > 0) {
    if (b * std::log(low) > kLogMax + kLogMargin) return std::nullopt;  // fails for every n
    logRootHigh = b * std::log(high);
    if (logRootHigh > kLogMax - kLogMargin) return RootCarry{RootCarry::Step::Root, root.exp};
  }

  // Each window end is floor(bound * rootValue); the product fails where it
  // passes the range of a double. The lower text exists only when the
  // window text has a "-"; otherwise it stays empty, which reads as 0.
  const WindowTexts texts = SplitWindow(root.window);
  // A bound that never fails gives a function of n. One that fails every
  // time keeps the previous window end, which is the previous rootValue:
  // harmless only while rootValue is 0 throughout (a negative 1 / txExp).
  for (const std::string_view text : {texts.lower.value_or(""), texts.upper}) {
    const std::optional<double> value = LeadingValueOrNone(text);
    if (!value || !std::isfinite(*value)) {
      if (b < 0 && std::pow(low, b) < 0.5) continue;  // rootValue is 0 for every n
    } else {
      const double bound = std::fabs(*value);
      if (bound == 0 || std::log(bound) + logRootHigh <= kLogMax - kLogMargin) continue;
    }
    return RootCarry{RootCarry::Step::Bound, std::string(text)};
  }
  return std::nullopt;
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
