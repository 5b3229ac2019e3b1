// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Number texts: the conversions between texts and numbers that the window
// uses, in the user's number format where the window reads or shows numbers
// for people, and in fixed forms where it builds its own texts.
//
// Texts are UTF-8. "Characters" are counted in code points (CharCount).

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Number.h"

namespace platform {

/// The user's number format: the decimal and group separators of their
/// regional settings. Each is one character, stored as its UTF-8 text.
struct NumberFormat {
  std::string decimalSeparator = ".";
  std::string groupSeparator = ",";
};

/// Locale-aware text -> Number, the conversion of the range fields.
///
/// Grammar (after blanks around the text are dropped; a blank is a space or
/// a tab):
///   [sign] digits-with-groups [decimal digits*] [exponent]
///   [sign] decimal digits+ [exponent]
///   sign      "+" or "-"
///   digits-with-groups  one or more ASCII digits; the group separator may
///             stand between two digits of the whole part, and then every
///             group after the first has exactly three digits ("1,000,000"
///             and "1234,567"; "1,00" and "1,,000" are not numbers)
///   decimal   the decimal separator ("5." and ".5" are numbers)
///   exponent  "E" or "e", an optional sign, one or more digits
/// Where the two separators are the same character, it reads as the decimal
/// separator. Anything else (an empty or blank text, a lone sign, "1e", inner
/// blanks, letters, non-ASCII digits) raises RunError(TypeMismatch) whose
/// description quotes the text as given: `Type mismatch: "abc" is not a
/// number`, and for the empty text `Type mismatch: the text is empty`. A value
/// whose whole part needs more than 96 bits raises Overflow; fractional digits
/// beyond the type's precision are rounded half to even; a value below the
/// smallest scale rounds to 0. The result has the smallest scale that holds
/// it ("1.2300" gives 1.23 with scale 2). Exponents of any length are read
/// (clamped, so "1E-99999999999" is 0 and "1E+99999999999" overflows), and
/// the work is one pass over the text.
[[nodiscard]] Number ParseNumber(std::string_view text, const NumberFormat& format);

/// Whether the whole text is a number by the grammar of ParseNumber, whether
/// or not its value fits the type ("1E+99" reads as a number). Used for the
/// multiplier of the LogB bound and for the caption of the LogB check box, so
/// the two always agree. Never throws.
[[nodiscard]] bool ReadsAsNumber(std::string_view text, const NumberFormat& format);

/// The leading numeric value of a text, read leniently and independent of
/// the user's format:
///  - blanks (spaces, tabs, CR, LF) anywhere are skipped, also inside the
///    digits and between "&" and "H" (" 1 2 . 5" = 12.5);
///  - an optional sign, digits, "." and digits, an optional exponent
///    ("E"/"e"/"D"/"d", optional sign, digits); reading stops at the first
///    character that cannot continue the number ("12abc" = 12, "1e" = 1,
///    "-.5x" = -0.5);
///  - "&H" or "&h" followed by hexadecimal digits, with an optional closing
///    "&", reads them as a signed 32-bit integer ("&HFFFFFFFF&" = -1,
///    "&h1F" = 31, "&hF" = 15, "&hG" = 0); more than eight significant
///    hexadecimal digits raise Overflow; "&O" reads octal digits likewise;
///  - a text that does not begin with a number gives 0 ("", "abc", "--5",
///    "&" and "&H" alone).
/// A value beyond the range of a double raises Overflow; one below it gives
/// 0 (subnormal doubles are kept).
[[nodiscard]] double LeadingValue(std::string_view text);

/// A double in the general form: up to 15 significant digits, no grouping,
/// no trailing zeros, "-" for negatives, "." as the decimal point; exponent
/// notation (mantissa, "E", sign, at least two digits) for magnitudes from
/// 10^15 up and below 10^-5: 1E+15, 1.23456789012346E+20, 1E-06, 0.00001,
/// 123456789012345, -32, 0.1, 0. The choice between the two forms is made on
/// the rounded value (999999999999999.9 gives 1E+15). -0 gives "0"; NaN and
/// the infinities, which no number of the program should reach, give "NaN",
/// "Infinity" and "-Infinity".
[[nodiscard]] std::string FormatGeneral(double value);

/// The number-to-text form that reserves a blank for the sign: " 5", "-5".
[[nodiscard]] std::string FormatWithSignBlank(double value);

/// A value with exactly `decimals` digits after the user's decimal
/// separator, a leading zero, "-" for negatives and the user's group
/// separator every three digits of the whole part: 1234.5 -> "1,234.50000".
/// The value is taken at its 15 significant digits (as FormatGeneral shows
/// it) and rounded half away from zero: 0.125 -> "0.13", 1.005 -> "1.01".
/// A value that shows as zero has no sign (-0.001 with 2 -> "0.00"); a
/// negative `decimals` counts as 0. NaN and infinities raise Overflow.
[[nodiscard]] std::string FormatFixed(double value, int decimals, const NumberFormat& format);

/// At least two digits, a leading zero below 10: 3 -> "03", 120 -> "120",
/// -3 -> "-03".
[[nodiscard]] std::string TwoDigits(int value);

/// The text with spaces removed at both ends (only U+0020, as the range fields
/// trim).
[[nodiscard]] std::string TrimBlanks(std::string_view text);

/// The number of characters (UTF-8 code points) of a text.
[[nodiscard]] std::size_t CharCount(std::string_view text);

/// A 32-bit integer in upper-case hexadecimal, two's complement for negatives,
/// no leading zeros: 255 -> "FF", -1 -> "FFFFFFFF", 0 -> "0".
[[nodiscard]] std::string Hex32(std::int32_t value);

/// A double as a 32-bit integer, rounded half to even like the platform's
/// integer conversion; out of range (or NaN) raises Overflow. NumberToHex8
/// and the Fermat test's modulus below 2^31 go through it.
[[nodiscard]] std::int32_t ToInt32(double value);

}  // namespace platform
