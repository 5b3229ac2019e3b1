// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// ModPowHex's use of the machine-word path (private to bignum/; the path
// itself is ModPowWords in Module1.h), and the word path's residue rings.

#include <optional>
#include <string>
#include <string_view>

#include "bignum/WordRings.h"

namespace platform {
class Platform;
}

namespace bignum::words {

/// ModPowHex on words for validated texts (exponents of any length), or no
/// value when the byte loop must do it (modulus over 128 bits, modulus < 2,
/// base >= modulus).
[[nodiscard]] std::optional<std::string> TryModPow(std::string_view baseText,
                                                   std::string_view exponentText,
                                                   std::string_view modulusText,
                                                   platform::Platform& platform);

}  // namespace bignum::words
