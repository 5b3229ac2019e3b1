// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Run errors: the one exception type that arithmetic, conversions and the
// control objects raise. Each place that catches one decides how to show it
// (status box, message box, dropped, or ignored statement by statement); the
// arithmetic never decides that itself.

#include <stdexcept>
#include <string>

namespace platform {

/// What went wrong. Each kind has a fixed default description.
enum class ErrorKind {
  /// A value beyond the range of the type an operation or conversion needs:
  /// a Number beyond 2^96 - 1, a double beyond a 32-bit or 16-bit integer, an
  /// infinite or NaN double. The scan shows it as "Number or range exceeds
  /// bounds of program.".
  Overflow,
  /// A division or remainder by zero (ModOf by 0, ElapsedTime's unknown unit).
  DivisionByZero,
  /// A text that is not a number where a number is needed; the description
  /// names the text.
  TypeMismatch,
  /// An argument outside a function's domain: the logarithm or square root of
  /// a negative number or of zero, a character outside the hexadecimal digits.
  InvalidArgument,
  /// A row index that a list does not have.
  OutOfRange,
};

/// The default description of a kind, e.g. "Overflow", "Division by zero".
[[nodiscard]] const char* DefaultDescription(ErrorKind kind);

class RunError : public std::runtime_error {
 public:
  explicit RunError(ErrorKind kind);
  RunError(ErrorKind kind, const std::string& description);

  [[nodiscard]] ErrorKind kind() const noexcept { return kind_; }
  /// The error's own description, as the status box shows it.
  [[nodiscard]] std::string description() const { return what(); }

 private:
  ErrorKind kind_ = ErrorKind::Overflow;
};

}  // namespace platform
