// SPDX-License-Identifier: GPL-3.0-or-later
// Module2: hexadecimal conversions, computed on machine words.
//
// The results are those of converting bit by bit (DecToHex halving the
// value until it is 0, HexToDec adding up the weights of the set bits): a
// whole Number below 2^96 is exactly the integer in its coefficient at scale
// 0, so both reduce to writing and reading that integer in base 16.

#include "bignum/Module2.h"

#include <cstdint>

#include "bignum/HexDigits.h"
#include "platform/NumberText.h"
#include "platform/RunError.h"
#include "platform/Utf8.h"

namespace bignum {

namespace {

using u128 = unsigned __int128;

/// More characters than this after the prefix give HexToDec no value.
constexpr std::size_t kMaxHexDigits = 23;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string NumberToHex8(const double& value) {
  // The platform's conversion to a 32-bit integer and its hexadecimal text;
  // every signed 32-bit value has at most eight digits, so the padded text
  // is always exactly eight (negatives appear in two's complement).
  std::string digits = platform::Hex32(platform::ToInt32(value));
  digits.insert(0, 8 - digits.size(), '0');
  return digits;
}

double HexToNumber(std::string_view text) {
  // The leading value of "&H" + text + "&": blanks are skipped, reading
  // stops at the first other character that is not a hexadecimal digit, and
  // more than eight significant digits overflow.
  std::uint32_t value = 0;
  int significant = 0;
  for (char c : text) {
    if (IsBlank(c)) continue;
    const unsigned v = hex::DigitValue(c);
    if (v == hex::kNotHex) break;
    if (significant == 0 && v == 0) continue;
    if (++significant > 8) throw platform::RunError(platform::ErrorKind::Overflow);
    value = value << 4 | v;
  }
  return static_cast<double>(static_cast<std::int32_t>(value));
}

std::string DecToHex(const platform::Number& value) {
  // Floor moves a negative fraction one further from zero (-27.1 -> -28).
  const platform::Number whole = platform::Floor(value);
  if (whole.isZero()) return {};  // the bit loop never runs for 0
  const std::string digits = hex::WordToHex(whole.coefficient());
  return whole.isNegative() ? "-" + digits : digits;
}

std::string DecToHex(double value) { return DecToHex(platform::Number::FromDouble(value)); }

std::optional<platform::Number> HexToDec(std::string_view text) {
  if (text.size() >= 2 && text[0] == '&' && (text[1] == 'h' || text[1] == 'H')) {
    text.remove_prefix(2);
  }
  // One digit per character; the digits of other characters count as 0.
  std::size_t characters = 0;
  u128 value = 0;
  for (char c : text) {
    if (platform::IsContinuationByte(c)) continue;
    if (++characters > kMaxHexDigits) return std::nullopt;
    const unsigned v = hex::DigitValue(c);
    value = value << 4 | (v == hex::kNotHex ? 0 : v);
  }
  return platform::Number::FromParts(false, value, 0);
}

}  // namespace bignum
