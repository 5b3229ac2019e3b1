// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Independent arithmetic for the reliability tests: whole values of up to 38
// digits as unsigned __int128 and a Miller-Rabin primality test that shares
// no code with the program's trial division or byte-array arithmetic.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace reliability {

using u128 = unsigned __int128;

/// The value of a text of plain decimal digits (no sign, no point), or none.
inline std::optional<u128> WholeValue(std::string_view text) {
  if (text.empty() || text.size() > 38) return std::nullopt;
  u128 value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value;
}

inline std::string ToText(u128 value) {
  if (value == 0) return "0";
  std::string digits;
  while (value != 0) {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  }
  return digits;
}

/// Upper-case hexadecimal digits, no leading zeros ("0" for zero).
inline std::string ToHexText(u128 value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string digits;
  do {
    digits.insert(digits.begin(), kDigits[static_cast<unsigned>(value & 15)]);
    value >>= 4;
  } while (value != 0);
  return digits;
}

/// a * b mod m for m below 2^126, by doubling (no 256-bit product needed).
inline u128 MulMod(u128 a, u128 b, u128 m) {
  a %= m;
  b %= m;
  if (m <= (u128{1} << 64)) return a * b % m;
  u128 result = 0;
  while (b != 0) {
    if (b & 1) {
      result += a;
      if (result >= m) result -= m;
    }
    a += a;
    if (a >= m) a -= m;
    b >>= 1;
  }
  return result;
}

inline u128 PowMod(u128 base, u128 exponent, u128 m) {
  u128 result = 1 % m;
  base %= m;
  while (exponent != 0) {
    if (exponent & 1) result = MulMod(result, base, m);
    base = MulMod(base, base, m);
    exponent >>= 1;
  }
  return result;
}

/// Miller-Rabin with the first 20 prime bases: exact below 3.3 * 10^24 and
/// wrong with a negligible chance above.
inline bool IsPrime(u128 n) {
  static constexpr unsigned kBases[] = {2,  3,  5,  7,  11, 13, 17, 19, 23, 29,
                                        31, 37, 41, 43, 47, 53, 59, 61, 67, 71};
  if (n < 2) return false;
  for (unsigned p : kBases) {
    if (n % p == 0) return n == p;
  }
  u128 d = n - 1;
  int s = 0;
  while ((d & 1) == 0) {
    d >>= 1;
    ++s;
  }
  for (unsigned a : kBases) {
    u128 x = PowMod(a, d, n);
    if (x == 1 || x == n - 1) continue;
    bool composite = true;
    for (int i = 1; i < s && composite; ++i) {
      x = MulMod(x, x, n);
      if (x == n - 1) composite = false;
    }
    if (composite) return false;
  }
  return true;
}

}  // namespace reliability
