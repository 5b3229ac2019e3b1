// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: HexToDec of arbitrary text, checked against the value of the
// text worked out independently (on unsigned __int128, written in decimal by
// the tests' oracle); then DecToHex of the result and HexToDec again. No text
// may crash; the second reading must give the same Number, and DecToHex must
// write upper-case digits without leading zeros. HexToNumber of the same
// text may only raise Overflow.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "bignum/Module2.h"
#include "platform/RunError.h"
#include "reliability/Oracle.h"

namespace {

/// What HexToDec must give: after an optional "&h"/"&H", one hexadecimal
/// digit per character (a character is a byte that does not continue a
/// UTF-8 sequence; anything but 0-9, a-f, A-F counts as 0), no value past
/// 23 characters, 0 for none.
std::optional<reliability::u128> Expected(std::string_view text) {
  if (text.starts_with("&h") || text.starts_with("&H")) text.remove_prefix(2);
  reliability::u128 value = 0;
  int characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80 && c < 0xC0) continue;
    if (++characters > 23) return std::nullopt;
    const char* digits = "0123456789abcdef";
    const char* at = c < 0x80 ? std::strchr(digits, std::tolower(c)) : nullptr;
    value = value * 16 + (at != nullptr && c != 0 ? static_cast<unsigned>(at - digits) : 0);
  }
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 256));
  const auto value = bignum::HexToDec(text);
  const auto expected = Expected(text);
  if (value.has_value() != expected.has_value()) std::abort();
  if (value) {
    if (value->toText() != reliability::ToText(*expected)) std::abort();
    const std::string hex = bignum::DecToHex(*value);
    if (!hex.empty() && hex[0] == '0') std::abort();
    if (hex.find_first_not_of("0123456789ABCDEF") != std::string::npos) std::abort();
    const auto back = bignum::HexToDec(hex);
    if (!back || !(*back == *value)) std::abort();
  }
  try {
    (void)bignum::HexToNumber(text);
  } catch (const platform::RunError& e) {
    if (e.kind() != platform::ErrorKind::Overflow) std::abort();
  }
  return 0;
}
