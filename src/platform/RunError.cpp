// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/RunError.h"

namespace platform {

// Maps each error kind to a fixed literal, which the kind-only constructor hands to
// std::runtime_error as its what() text.
const char* DefaultDescription(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Overflow: return "Overflow";
    case ErrorKind::DivisionByZero: return "Division by zero";
    case ErrorKind::TypeMismatch: return "Type mismatch";
    case ErrorKind::InvalidArgument: return "Invalid procedure call or argument";
    case ErrorKind::OutOfRange: return "Subscript out of range";
  }
  // Reached only by a value outside the enumerators; without a default case, compilers can warn
  // about an unhandled new kind.
  return "Unknown error";
}

RunError::RunError(ErrorKind kind) : std::runtime_error(DefaultDescription(kind)), kind_(kind) {}

RunError::RunError(ErrorKind kind, const std::string& description)
    : std::runtime_error(description), kind_(kind) {}

}  // namespace platform
