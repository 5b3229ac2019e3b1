// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Module2: conversions between exact decimals, doubles and hexadecimal
// texts for the Fermat test.
//  - NumberToHex8 / HexToNumber for values that fit a signed 32-bit integer
//    (the Fermat test uses them for 10 <= n < 2^31);
//  - DecToHex / HexToDec for whole Numbers of up to 23 hexadecimal digits
//    (n >= 2^31, up to the 27-digit limit of the range).
// Hexadecimal texts are upper case on output; either case is read.

#include <optional>
#include <string>
#include <string_view>

#include "platform/Number.h"

namespace bignum {

/// A whole double as a signed 32-bit integer in upper-case hexadecimal,
/// padded with "0" to at least eight digits: 2 -> "00000002",
/// 2147483647 -> "7FFFFFFF", -1 -> "FFFFFFFF" (always eight digits). A
/// fraction rounds half to even, as the platform's integer conversion does;
/// outside the 32-bit range (or NaN): RunError(Overflow).
[[nodiscard]] std::string NumberToHex8(const double& value);

/// A text of at most eight hexadecimal digits read as a signed 32-bit
/// integer ("7FFFFFFF" = 2147483647, "FFFFFFFF" = -1), as a double. It is
/// the leading value of "&H" + text + "&" (platform::LeadingValue): blanks
/// are skipped, reading stops at the first other non-digit ("1G" = 1, "" =
/// 0), and more than eight significant digits raise RunError(Overflow).
[[nodiscard]] double HexToNumber(std::string_view text);

/// A value floored to a whole Number, in upper-case hexadecimal without
/// leading zeros; 0 gives the empty text. A negative value is floored too
/// and written as its magnitude with a leading "-" (-27.1 -> "-1C"); the
/// scan never passes one, and ModPowHex rejects the "-". A double goes
/// through Number::FromDouble first, so only its 15 leading significant
/// digits count (NaN and infinities raise Overflow).
[[nodiscard]] std::string DecToHex(const platform::Number& value);
[[nodiscard]] std::string DecToHex(double value);

/// A hexadecimal text (optionally with an "&h"/"&H" prefix) as an exact
/// decimal. Characters that are not hexadecimal digits count as the digit 0
/// (a character is a UTF-8 code point). More than 23 characters after the
/// prefix give no value; the empty text gives 0.
[[nodiscard]] std::optional<platform::Number> HexToDec(std::string_view text);

}  // namespace bignum
