// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The exact powers of ten on unsigned 128-bit integers, for the scaled
// coefficients of Number and the digits of number texts.

#include <array>
#include <cstddef>

namespace platform {

/// 10^0 .. 10^38, every power of ten that fits 128 bits.
inline constexpr std::array<unsigned __int128, 39> kPow10 = [] {
  std::array<unsigned __int128, 39> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}();

}  // namespace platform
