// SPDX-License-Identifier: GPL-3.0-or-later
#include "factors/TrialDivision.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "factors/Factorisation.h"
#include "platform/RunError.h"

namespace factors {

using platform::ErrorKind;
using platform::Number;
using platform::RunError;

namespace {

using Coefficient = Number::Coefficient;

/// Divisors below this take the machine-word path; every remainder by such
/// a divisor is also exact as a double.
constexpr std::uint64_t kWordDivisorLimit = std::uint64_t{1} << 53;
/// Whole doubles below this convert to a Number exactly (15 digits), so the
/// word path may take them as they are.
constexpr double kExactDoubleLimit = 1e15;

/// The magnitude of a whole Number as an integer, whatever its scale; false
/// for a value with a fractional part.
inline bool WholeMagnitude(const Number& value, Coefficient& magnitude) {
  if (value.scale() == 0) {
    magnitude = value.coefficient();  // the scan's numbers: no division
    return true;
  }
  if (!value.isWhole()) return false;
  magnitude = Floor(value).coefficient();
  return true;
}

/// |a| mod d for a magnitude of up to 96 bits and 0 < d < 2^53.
inline std::uint64_t MagnitudeMod(Coefficient a, std::uint64_t d) {
  const auto high = static_cast<std::uint64_t>(a >> 64);
  const auto low = static_cast<std::uint64_t>(a);
  if (high == 0) return low % d;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  // One 128-by-64-bit division: with the high word already reduced below d
  // the quotient fits 64 bits, so the instruction cannot trap.
  std::uint64_t quotient = 0;
  std::uint64_t remainder = 0;
  __asm__("divq %4" : "=a"(quotient), "=d"(remainder) : "a"(low), "d"(high % d), "rm"(d) : "cc");
  (void)quotient;
  return remainder;
#else
  return static_cast<std::uint64_t>(a % d);
#endif
}

/// a - b * floor(a / b) from |a| mod |b|: the floor moves the remainder to
/// the divisor's side of zero when the signs differ.
inline double SignedRemainder(bool aNegative, std::uint64_t remainder, bool bNegative,
                              std::uint64_t bMagnitude) {
  if (remainder == 0) return 0.0;
  if (aNegative != bNegative) remainder = bMagnitude - remainder;
  const auto value = static_cast<double>(remainder);
  return bNegative ? -value : value;
}

/// The remainder by the steps of the definition, in Number arithmetic, for
/// fractional operands and divisors beyond the word path.
double GeneralModOf(const Number& a, const Number& b) {
  const Number floorQuotient = Floor(a / b);
  Number r = a - b * floorQuotient;
  // The quotient is carried to the type's last digit and rounded there; for
  // a divisor with many digits that rounding can carry a fraction just below
  // a whole number up to it, and the floor is then one too large (or, below,
  // one too small). Stepping by one divisor puts the remainder back in its
  // range, [0, b) for a positive b and (b, 0] for a negative one.
  if (!b.isNegative()) {
    if (r.isNegative()) {
      r += b;
    } else if (r >= b) {
      r -= b;
    }
  } else {
    if (r > 0) {
      r += b;
    } else if (r <= b) {
      r -= b;
    }
  }
  return r.isZero() ? 0.0 : r.toDouble();
}

/// floor(sqrt(n)) for n below 2^96.
Coefficient WholeSquareRoot(Coefficient n) {
  auto root = static_cast<Coefficient>(std::sqrt(static_cast<double>(n)));
  while (root * root > n) --root;
  while ((root + 1) * (root + 1) <= n) ++root;
  return root;
}

/// The platform's square root: a negative argument is an invalid argument.
double SquareRoot(double value) {
  if (value < 0 || std::isnan(value)) throw RunError(ErrorKind::InvalidArgument);
  return std::sqrt(value);
}

}  // namespace

double ModOf(const Number& a, const Number& b) {
  if (b.isZero()) throw RunError(ErrorKind::DivisionByZero);
  Coefficient aMagnitude = 0;
  Coefficient bMagnitude = 0;
  if (WholeMagnitude(b, bMagnitude) && bMagnitude < kWordDivisorLimit &&
      WholeMagnitude(a, aMagnitude)) {
    const auto divisor = static_cast<std::uint64_t>(bMagnitude);
    return SignedRemainder(a.isNegative(), MagnitudeMod(aMagnitude, divisor), b.isNegative(),
                           divisor);
  }
  return GeneralModOf(a, b);
}

double ModOf(const Number& a, double b) {
  if (b == 0) throw RunError(ErrorKind::DivisionByZero);
  const double magnitude = std::fabs(b);
  Coefficient aMagnitude = 0;
  // A whole divisor below 10^15 is what Number::FromDouble would make of it,
  // so it can go to the word path without the conversion.
  if (magnitude < kExactDoubleLimit && magnitude == std::floor(magnitude) &&
      WholeMagnitude(a, aMagnitude)) {
    const auto divisor = static_cast<std::uint64_t>(magnitude);
    return SignedRemainder(a.isNegative(), MagnitudeMod(aMagnitude, divisor), b < 0, divisor);
  }
  return ModOf(a, Number::FromDouble(b));
}

double ModOf(double a, const Number& b) {
  if (std::fabs(a) < kExactDoubleLimit && a == std::floor(a)) {
    return ModOf(Number(static_cast<std::int64_t>(a)), b);
  }
  return ModOf(Number::FromDouble(a), b);
}

TrialResult AmIPrime(const TrialDivisionContext& context, const Number& pt) {
  try {
    const double bound = SquareRoot(pt.toDouble());
    if (!(bound >= 2)) return TrialResult::NoDivisor;  // no divisor to try
    // The stop flag is read before the first division.
    if (context.stopRequested) return TrialResult::CutShort;
    Coefficient magnitude = 0;
    // A whole divisor never leaves a zero remainder on a fraction.
    if (!WholeMagnitude(pt, magnitude)) return TrialResult::NoDivisor;
    if (IsPrime(magnitude)) return TrialResult::NoDivisor;
    // A composite has a prime factor at or below its exact square root. The
    // divisors tried end at the bound in doubles, which for magnitudes below
    // 2^96 is never below that root; the comparison keeps the answer exact
    // even so.
    const double lastDivisor = std::floor(bound);
    if (static_cast<double>(WholeSquareRoot(magnitude)) <= lastDivisor) {
      return TrialResult::Divisor;
    }
    return static_cast<double>(SmallestPrimeFactor(magnitude)) <= lastDivisor
               ? TrialResult::Divisor
               : TrialResult::NoDivisor;
  } catch (const RunError& error) {
    if (context.reportError) context.reportError(error);
    return TrialResult::CutShort;
  }
}

}  // namespace factors
