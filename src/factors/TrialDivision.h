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
/// Whole dividends of up to 27 digits by whole divisors below 2^53 take a
/// machine-word path with the same results.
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
/// is raised (a negative pt): the error is then shown in txErr ("Error:",
/// CR LF and the description, button text on window background) and does not
/// reach the caller.
///
/// Such a true is no proof: *conclusive (when given) tells whether the
/// answer was reached by trying every divisor (or finding one).
[[nodiscard]] bool AmIPrime(const TrialDivisionContext& context, const platform::Number& pt,
                            bool* conclusive = nullptr);

}  // namespace factors
