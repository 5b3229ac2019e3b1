// SPDX-License-Identifier: GPL-3.0-or-later
// Double arithmetic that raises: each operation at the edges where a plain
// double would give NaN or infinity, and the values just inside them.

#include "platform/CheckedMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "platform/RunError.h"

namespace platform {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(CheckedMath, RaisesWhereADoubleWouldNotBeANumber) {
  struct Case {
    const char* name;
    std::function<double()> call;
    double value;                     // when no error is expected
    std::optional<ErrorKind> error;   // the kind raised, or nullopt
  };
  const std::vector<Case> cases = {
      {"Ln(e)", [] { return Ln(std::exp(1.0)); }, 1.0, std::nullopt},
      {"Ln(0)", [] { return Ln(0); }, 0, ErrorKind::InvalidArgument},
      {"Ln(-1)", [] { return Ln(-1); }, 0, ErrorKind::InvalidArgument},
      {"Ln(NaN)", [] { return Ln(kNaN); }, 0, ErrorKind::InvalidArgument},
      // A LogB base of 1: ln 1 = 0 as the divisor.
      {"Divide by Ln(1)", [] { return Divide(Ln(7), Ln(1)); }, 0, ErrorKind::DivisionByZero},
      {"Divide(0, 0)", [] { return Divide(0, 0); }, 0, ErrorKind::DivisionByZero},
      {"Divide(-6, 4)", [] { return Divide(-6, 4); }, -1.5, std::nullopt},
      {"Divide beyond a double", [] { return Divide(1e308, 1e-10); }, 0, ErrorKind::Overflow},
      {"Multiply(1e154, 1e154)", [] { return Multiply(1e154, 1e154); }, 1e308, std::nullopt},
      {"Multiply beyond a double", [] { return Multiply(-1e200, 1e200); }, 0, ErrorKind::Overflow},
      {"Power(0, 0)", [] { return Power(0, 0); }, 1, std::nullopt},
      {"Power(0, 0.5)", [] { return Power(0, 0.5); }, 0, std::nullopt},
      {"Power(0, -1)", [] { return Power(0, -1); }, 0, ErrorKind::DivisionByZero},
      {"Power(-2, 3)", [] { return Power(-2, 3); }, -8, std::nullopt},
      {"Power(-8, 1/3)", [] { return Power(-8, 1.0 / 3); }, 0, ErrorKind::InvalidArgument},
      {"Power(-4, 0.5)", [] { return Power(-4, 0.5); }, 0, ErrorKind::InvalidArgument},
      // The factor report's squares of a 27-digit number stay finite.
      {"Power(1e27, 0.5)", [] { return std::floor(Power(1e27, 0.5)); }, 31622776601683.0,
       std::nullopt},
      {"Power(10, 400)", [] { return Power(10, 400); }, 0, ErrorKind::Overflow},
      {"Power(NaN, 1)", [] { return Power(kNaN, 1); }, 0, ErrorKind::Overflow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ErrorKind> raised;
    double value = 0;
    try {
      value = c.call();
    } catch (const RunError& e) {
      raised = e.kind();
    }
    EXPECT_EQ(raised, c.error);
    if (!c.error) {
      EXPECT_DOUBLE_EQ(value, c.value);
    }
  }
}

}  // namespace
}  // namespace platform
