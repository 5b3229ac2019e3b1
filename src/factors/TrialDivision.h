#pragma once
// Remainders and trial division: the routines on which every arithmetic
// verdict of the program rests.

#include "platform/Number.h"

namespace platform {
class Platform;
class TextBox;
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

/// What trial division needs from its window: the yield, the stop flag it
/// gives up on, and the status box it reports errors in.
struct TrialDivisionContext {
  platform::Platform& platform;
  const bool& stopRequested;
  platform::TextBox& txErr;
};

/// True when no whole number from 2 up to the square root of pt divides pt.
/// Tries every whole number in turn and yields after each divisor. Gives up
/// with true when stopRequested is set before a division, and when an error
/// is raised while the bound, a remainder or a yield is worked out (a
/// negative pt has no square root): the error is then shown in txErr ("Error:",
/// CR LF and the description, button text on window background) and does not
/// reach the caller.
///
/// Such a true is no proof: *conclusive (when given) is set true when the
/// answer was reached by trying every divisor (or finding one), false when a
/// stop request or an error cut the test short.
[[nodiscard]] bool AmIPrime(const TrialDivisionContext& context, const platform::Number& pt,
                            bool* conclusive = nullptr);

}  // namespace factors
