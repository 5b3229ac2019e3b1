// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Remainders and trial division: the routines on which every arithmetic
// verdict of the program rests. Trial division gives the answer that trying
// every divisor would give, computed by the number-theory engine
// (factors/Factorisation.h).

#include <functional>

#include "platform/Number.h"
#include "platform/RunError.h"

namespace platform {
class Platform;
}  // namespace platform

namespace factors {

/// a - b * floor(a / b) in exact decimal arithmetic, returned as the nearest
/// double. A double operand converts to a Number first (15 significant
/// digits). A zero divisor raises RunError(DivisionByZero) in the caller.
/// For a positive b the result lies in [0, b), for a negative b in (b, 0]:
/// ModOf(-7, 3) = 2. Whole dividends of up to 29 digits by whole divisors
/// below 2^53 take a machine-word path with the same results; other operands
/// go through Number division, whose rounding at the type's last digit is
/// corrected so the remainder stays exact.
[[nodiscard]] double ModOf(const platform::Number& a, const platform::Number& b);
[[nodiscard]] double ModOf(const platform::Number& a, double b);
[[nodiscard]] double ModOf(double a, const platform::Number& b);

/// How a trial division of pt by every whole number from 2 up to its bound
/// ends (the bound is the square root of pt as a double).
enum class TrialResult {
  NoDivisor,  ///< no whole number from 2 to the bound divides pt (a proof)
  Divisor,    ///< one does: pt is composite
  CutShort,   ///< a stop request or an error ended the test first: no proof
};

/// What trial division needs from its window: the platform (message box,
/// number format), the stop flag it gives up on, and the report of an error
/// in the status box, which the window supplies.
struct TrialDivisionContext {
  platform::Platform& platform;
  const bool& stopRequested;
  std::function<void(const platform::RunError&)> reportError;
};

/// The result of trying every whole number i from 2 up to sqrt(pt) (the
/// bound worked out in doubles) as a divisor of pt, computed from a
/// primality test and, where the bound matters, the smallest prime factor
/// instead of the divisions themselves:
///  - a bound below 2 (pt below 4: 0, 1, 2, 3, fractions) tries nothing:
///    NoDivisor, whatever the stop flag says;
///  - otherwise a stop request already standing gives CutShort before any
///    division;
///  - a fraction has no whole divisor: NoDivisor;
///  - a whole pt gives Divisor exactly when its smallest prime factor lies
///    at or below the bound.
/// An error (a negative pt has no square root) is passed to
/// context.reportError, does not reach the caller, and gives CutShort.
/// Takes microseconds for the scan's numbers (about a millisecond at most,
/// for a prime near 2^96), so it neither yields nor looks at the stop flag
/// again once it has started.
[[nodiscard]] TrialResult AmIPrime(const TrialDivisionContext& context, const platform::Number& pt);

}  // namespace factors
