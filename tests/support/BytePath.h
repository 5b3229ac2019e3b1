// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// ModPowHex as the byte loop alone computes it, without the machine-word
// path: the reference that tests and the fuzz target compare the fast path
// with (header-only, so the fuzz build needs no test library).

#include <algorithm>
#include <string>
#include <string_view>

#include "bignum/Module1.h"

namespace testsupport {

/// base^exponent mod modulus in hexadecimal, through HexToBytes, FitBytes,
/// ModPowBytes and BytesToHex; the texts must be hexadecimal.
inline std::string BytePath(std::string_view base, std::string_view exponent,
                            std::string_view modulus, platform::Platform& platform) {
  auto b = *bignum::HexToBytes(base);
  auto e = *bignum::HexToBytes(exponent);
  auto m = *bignum::HexToBytes(modulus);
  const int L = static_cast<int>(std::max({b.size(), e.size(), m.size()}));
  bignum::FitBytes(b, L);
  bignum::FitBytes(e, L);
  bignum::FitBytes(m, L);
  const std::string text = bignum::BytesToHex(bignum::ModPowBytes(b, e, m, L, platform));
  const auto first = text.find_first_not_of('0');
  return first == std::string::npos ? "0" : text.substr(first);
}

}  // namespace testsupport
