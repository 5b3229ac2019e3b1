// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Double arithmetic that raises instead of giving NaN or infinity: the
// logarithm, quotient, product and power of the residue samplings' bounds and
// of the factor report's squares. One set of rules for every caller, so the
// same operation fails the same way wherever it runs:
//
//   Ln(x)          x <= 0 (or NaN) ............... InvalidArgument
//   Divide(a, b)   b = 0 ......................... DivisionByZero
//                  a result beyond a double ...... Overflow
//   Multiply(a, b) a result beyond a double ...... Overflow
//   Power(a, b)    a = 0 and b < 0 ............... DivisionByZero
//                  a < 0 and b not whole ......... InvalidArgument
//                  a result beyond a double ...... Overflow
//
// Where a caller ignores the error statement by statement, the target of a
// raising step keeps its value.

#include <cmath>

#include "platform/RunError.h"

namespace platform {

/// Natural logarithm; 0, negatives and NaN raise InvalidArgument.
[[nodiscard]] inline double Ln(double x) {
  if (!(x > 0)) throw RunError(ErrorKind::InvalidArgument);
  return std::log(x);
}

/// a / b; b = 0 raises DivisionByZero, a quotient that is no finite double
/// Overflow.
[[nodiscard]] inline double Divide(double a, double b) {
  if (b == 0) throw RunError(ErrorKind::DivisionByZero);
  const double q = a / b;
  if (!std::isfinite(q)) throw RunError(ErrorKind::Overflow);
  return q;
}

/// a * b; a product that is no finite double raises Overflow.
[[nodiscard]] inline double Multiply(double a, double b) {
  const double p = a * b;
  if (!std::isfinite(p)) throw RunError(ErrorKind::Overflow);
  return p;
}

/// a ^ b; 0 to a negative power raises DivisionByZero, a negative base to a
/// fractional power InvalidArgument, a result that is no finite double
/// Overflow.
[[nodiscard]] inline double Power(double a, double b) {
  if (a == 0 && b < 0) throw RunError(ErrorKind::DivisionByZero);
  if (a < 0 && b != std::floor(b)) throw RunError(ErrorKind::InvalidArgument);
  const double p = std::pow(a, b);
  if (!std::isfinite(p)) throw RunError(ErrorKind::Overflow);
  return p;
}

}  // namespace platform
