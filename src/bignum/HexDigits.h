// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The hexadecimal digit table of bignum/: digits by value for writing, values
// by character for reading, and whole words written and read as digits.
// Private to bignum/ (Module1, Module2 and the word path share it).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace bignum::hex {

using u128 = unsigned __int128;

/// The upper-case hexadecimal digits, by value.
inline constexpr char kDigits[] = "0123456789ABCDEF";

/// What DigitValue gives for a character that is no hexadecimal digit.
inline constexpr unsigned kNotHex = 0xFF;

inline constexpr std::array<std::uint8_t, 256> kValue = [] {
  std::array<std::uint8_t, 256> table{};
  for (auto& v : table) v = kNotHex;
  for (int c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'a' + 10);
  return table;
}();

/// 0..15 for a hexadecimal digit of either case, kNotHex for anything else.
inline unsigned DigitValue(char c) { return kValue[static_cast<unsigned char>(c)]; }

/// Index of the first character that is not a hexadecimal digit, or npos.
inline std::size_t FindNonDigit(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (DigitValue(text[i]) == kNotHex) return i;
  }
  return std::string_view::npos;
}

/// The text without its leading "0" digits.
inline std::string_view SignificantDigits(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == '0') ++i;
  return text.substr(i);
}

/// The value of at most 32 validated hexadecimal digits.
inline u128 ParseWord(std::string_view digits) {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  const std::size_t split = digits.size() > 16 ? digits.size() - 16 : 0;
  for (std::size_t i = 0; i < split; ++i) high = high << 4 | DigitValue(digits[i]);
  for (std::size_t i = split; i < digits.size(); ++i) low = low << 4 | DigitValue(digits[i]);
  return u128{high} << 64 | low;
}

/// Upper-case hexadecimal without leading zeros; "0" for zero.
inline std::string WordToHex(u128 value) {
  char buffer[32];
  char* end = buffer + sizeof buffer;
  char* p = end;
  do {
    *--p = kDigits[static_cast<unsigned>(value & 15)];
    value >>= 4;
  } while (value != 0);
  return std::string(p, end);
}

}  // namespace bignum::hex
