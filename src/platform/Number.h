// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Number: the program's exact decimal.
//
// A Number is  (-1)^sign * coefficient / 10^scale  with a 96-bit unsigned
// coefficient (0 .. 2^96 - 1 = 79228162514264337593543950335) and a scale from
// 0 to 28, so it holds 28 to 29 significant digits. The range bounds, curN,
// its copies and cofactors and resumeN are Numbers holding whole values.
//
// Arithmetic:
//  - + - * and comparisons are exact whenever the exact result fits; a product
//    or sum whose exact form needs more than 96 bits or a scale above 28 is
//    rounded (half to even) at the last digit that fits, and a result whose
//    whole part does not fit raises RunError(Overflow). Whole operands never
//    round: they either fit exactly or overflow.
//  - / is carried to the full precision of the type: as many digits as the
//    96-bit coefficient holds (scale at most 28), rounded half to even at the
//    last one. 1 / 3 = 0.3333333333333333333333333333, 2 / 3 =
//    0.6666666666666666666666666667. An exact quotient takes the smallest
//    scale that holds it (1 / 4 = 0.25 with scale 2; 6 / 3 = 2 with scale 0).
//    Division by zero raises DivisionByZero.
//  - Floor rounds toward minus infinity.
//  - Mixed operations: an integer operand converts exactly; a double operand
//    converts first through FromDouble (15 significant digits), so whole
//    doubles below 10^15 take part exactly.
//
// Conversions in are implicit for integers and explicit (FromDouble, and
// ParseNumber in NumberText.h) for anything that can fail or round;
// conversions out (ToDouble, ToText) are explicit.
//
// Whole-number operations on values of up to 27 digits run on unsigned
// __int128 without loops over digits: the scan does an addition, a comparison
// and several remainders per number.
//
// Misuse to avoid: Number(0.1) does not exist; write Number::FromDouble(0.1),
// which gives exactly 0.1 (15 significant digits), not the binary fraction.

#include <compare>
#include <concepts>
#include <cstdint>
#include <string>

namespace platform {

class Number {
 public:
  using Coefficient = unsigned __int128;
  /// 2^96 - 1, the largest coefficient.
  static constexpr Coefficient kMaxCoefficient = (Coefficient{1} << 96) - 1;
  static constexpr int kMaxScale = 28;

  constexpr Number() = default;
  /// Any integer up to 64 bits converts exactly.
  template <std::integral T>
    requires(sizeof(T) <= 8)
  constexpr Number(T value) {  // NOLINT: implicit by design
    if constexpr (std::is_signed_v<T>) {
      negative_ = value < 0;
      coefficient_ = negative_ ? Coefficient(-(static_cast<__int128>(value)))
                               : Coefficient(value);
    } else {
      coefficient_ = Coefficient(value);
    }
  }

  /// A double rounded to 15 significant digits (half away from zero), with
  /// the smallest scale that holds them. Whole values below 10^15 convert
  /// exactly; 0.1 gives exactly 0.1. NaN, infinities and magnitudes beyond
  /// the coefficient raise Overflow. Below 10^-14 fewer than 15 digits fit
  /// scale 28: the exact value is then rounded once, half away from zero, at
  /// the 28th decimal (so 6e-29 gives 1e-28 and 4e-29 gives 0).
  [[nodiscard]] static Number FromDouble(double value);

  /// The value coefficient / 10^scale with the given sign. Raises Overflow
  /// when the coefficient exceeds kMaxCoefficient or the scale is not 0..28.
  [[nodiscard]] static Number FromParts(bool negative, Coefficient coefficient, int scale);

  [[nodiscard]] constexpr bool isNegative() const { return negative_ && coefficient_ != 0; }
  [[nodiscard]] constexpr bool isZero() const { return coefficient_ == 0; }
  [[nodiscard]] constexpr Coefficient coefficient() const { return coefficient_; }
  [[nodiscard]] constexpr int scale() const { return scale_; }
  /// True when the value has no fractional part (whatever its scale).
  [[nodiscard]] bool isWhole() const;

  /// The nearest double (correctly rounded).
  [[nodiscard]] double toDouble() const;
  /// All digits: an optional "-", the whole part, and "." plus the fractional
  /// digits without trailing zeros when there are any. No blanks, no
  /// grouping, no exponent. -0 is written "0".
  [[nodiscard]] std::string toText() const;
  /// Appends the text of toText() (without building a temporary one).
  void appendText(std::string& out) const;

  Number operator-() const;
  friend Number operator+(const Number& a, const Number& b);
  friend Number operator-(const Number& a, const Number& b);
  friend Number operator*(const Number& a, const Number& b);
  friend Number operator/(const Number& a, const Number& b);

  Number& operator+=(const Number& b) { return *this = *this + b; }
  Number& operator-=(const Number& b) { return *this = *this - b; }
  Number& operator*=(const Number& b) { return *this = *this * b; }
  Number& operator/=(const Number& b) { return *this = *this / b; }

  /// Value comparison: 1.50 == 1.5, -0 == 0.
  friend bool operator==(const Number& a, const Number& b);
  friend std::strong_ordering operator<=>(const Number& a, const Number& b);

 private:
  Coefficient coefficient_ = 0;  ///< magnitude, at most kMaxCoefficient
  std::uint8_t scale_ = 0;       ///< power of ten dividing the coefficient, 0..28
  bool negative_ = false;        ///< sign; a zero may carry it but compares as 0
};

/// The largest whole Number not above the value.
[[nodiscard]] Number Floor(const Number& value);

// Mixed operations with doubles: the double converts through FromDouble.
inline Number operator+(const Number& a, double b) { return a + Number::FromDouble(b); }
inline Number operator+(double a, const Number& b) { return Number::FromDouble(a) + b; }
inline Number operator-(const Number& a, double b) { return a - Number::FromDouble(b); }
inline Number operator-(double a, const Number& b) { return Number::FromDouble(a) - b; }
inline Number operator*(const Number& a, double b) { return a * Number::FromDouble(b); }
inline Number operator*(double a, const Number& b) { return Number::FromDouble(a) * b; }
inline Number operator/(const Number& a, double b) { return a / Number::FromDouble(b); }
inline Number operator/(double a, const Number& b) { return Number::FromDouble(a) / b; }

// Integers convert exactly (these overloads keep `n + 1` from going through double).
template <std::integral T> Number operator+(const Number& a, T b) { return a + Number(b); }
template <std::integral T> Number operator+(T a, const Number& b) { return Number(a) + b; }
template <std::integral T> Number operator-(const Number& a, T b) { return a - Number(b); }
template <std::integral T> Number operator-(T a, const Number& b) { return Number(a) - b; }
template <std::integral T> Number operator*(const Number& a, T b) { return a * Number(b); }
template <std::integral T> Number operator*(T a, const Number& b) { return Number(a) * b; }
template <std::integral T> Number operator/(const Number& a, T b) { return a / Number(b); }
template <std::integral T> Number operator/(T a, const Number& b) { return Number(a) / b; }
template <std::integral T> bool operator==(const Number& a, T b) { return a == Number(b); }
template <std::integral T> std::strong_ordering operator<=>(const Number& a, T b) { return a <=> Number(b); }

}  // namespace platform
