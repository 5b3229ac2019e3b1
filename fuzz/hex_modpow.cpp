// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: ModPowHex and HexToBytes on arbitrary texts.
//
// The input is split at its first two newlines into base, exponent and
// modulus (each cut to 64 characters). No text may crash or hang; a
// non-hexadecimal character must raise InvalidArgument; within the
// preconditions (2 <= modulus, base < modulus) the result is a hexadecimal
// text below the modulus, and for moduli below 2^126 it must equal the
// power computed independently on unsigned __int128 (the tests' oracle),
// with the exponent taken a hexadecimal digit at a time.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bignum/Module1.h"
#include "platform/Platform.h"
#include "platform/RunError.h"
#include "reliability/Oracle.h"
#include "support/QuietPlatform.h"

namespace {

using testsupport::QuietPlatform;

std::string_view Significant(std::string_view s) {
  const auto first = s.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view{} : s.substr(first);
}

/// a < b for texts of hexadecimal digits (either case).
bool Less(std::string_view a, std::string_view b) {
  a = Significant(a);
  b = Significant(b);
  if (a.size() != b.size()) return a.size() < b.size();
  for (std::size_t i = 0; i < a.size(); ++i) {
    const int x = std::toupper(static_cast<unsigned char>(a[i]));
    const int y = std::toupper(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  return false;
}


/// The value of a hexadecimal text (either case) of at most 32 digits.
reliability::u128 Value(std::string_view hex) {
  reliability::u128 value = 0;
  for (char c : hex) {
    const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10;
    value = value << 4 | static_cast<unsigned>(d);
  }
  return value;
}

/// base^exponent mod modulus in upper-case hexadecimal, by the oracle's
/// multiplication: for each digit of the exponent, result^16 * base^digit.
std::string OraclePower(std::string_view base, std::string_view exponent, reliability::u128 m) {
  using reliability::MulMod;
  const reliability::u128 b = Value(base) % m;
  reliability::u128 result = 1 % m;
  for (char c : exponent) {
    for (int i = 0; i < 4; ++i) result = MulMod(result, result, m);
    const reliability::u128 digit = Value(std::string_view(&c, 1));
    for (reliability::u128 k = 0; k < digit; ++k) result = MulMod(result, b, m);
  }
  return reliability::ToHexText(result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view parts[3];
  for (int i = 0; i < 3; ++i) {
    const auto cut = i < 2 ? input.find('\n') : std::string_view::npos;
    parts[i] = input.substr(0, std::min<std::size_t>(cut, 64));
    input = cut == std::string_view::npos ? std::string_view{} : input.substr(cut + 1);
  }
  const auto [base, exponent, modulus] = parts;

  bool valid = true;
  for (auto text : parts) {
    const auto bytes = bignum::HexToBytes(text);
    if (bytes && bytes->size() != (text.size() + 1) / 2 + 1) std::abort();
    valid = valid && bytes.has_value();
  }

  QuietPlatform platform;
  std::string result;
  try {
    result = bignum::ModPowHex(base, exponent, modulus, platform);
  } catch (const platform::RunError& e) {
    if (valid || e.kind() != platform::ErrorKind::InvalidArgument) std::abort();
    return 0;
  }
  if (!valid || result.empty() || bignum::HexToBytes(result) == std::nullopt) std::abort();
  if (result.size() > 1 && result[0] == '0') std::abort();

  const bool inDomain = Less("1", modulus) && Less(base, modulus);
  if (inDomain && !Less(result, modulus)) std::abort();
  if (inDomain && Significant(modulus).size() <= 32) {
    const reliability::u128 m = Value(Significant(modulus));
    if (m < (reliability::u128{1} << 126) && result != OraclePower(Significant(base), exponent, m)) {
      std::abort();
    }
  }
  return 0;
}
