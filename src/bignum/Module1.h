// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Module1: modular exponentiation on big-endian byte arrays, fed with
// hexadecimal texts. The Fermat test calls ModPowHex(b, n, n).
//
// A byte number is a vector of bytes, index 0 the most significant. Every
// array made from a text carries one zero "headroom" byte in front; all three
// operands are fitted to one length L, so the modulus is below 256^(L-1) and
// the sum of two values below the modulus never carries out of byte 0.
//
// The byte routines below are the reference form of the arithmetic and keep
// their exact contracts; ModPowBytes is the bit-serial byte loop. ModPowHex
// computes with machine words wherever the result is the same (modulus of at
// most 128 bits, 2 <= modulus, base < modulus; see ModPowWords.cpp) and hands
// everything else to ModPowBytes; tests check the two against each other.
// ModPowWords is that word path for callers that hold the values as words,
// without texts; ModPowWordsAtOnce gives its values without the yields.
//
// Lengths and loop counts are 16-bit: an array longer than 4095 bytes (a
// text of more than 8188 digits) makes ModPowHex, ModPowBytes and
// ModMulBytes raise RunError(Overflow).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Platform;
}

namespace bignum {

using Bytes = std::vector<std::uint8_t>;
/// A whole number of up to 128 bits.
using Word = unsigned __int128;

/// Hexadecimal text of base^exponent mod modulus, upper case, no leading
/// zeros ("0" for zero). Calls platform.yield() once per exponent bit after
/// the first (max(0, bit length of the exponent - 1) times), as the byte
/// loop does. A character outside the hexadecimal digits raises
/// RunError(InvalidArgument) naming it; the texts are checked in argument
/// order before any arithmetic. Preconditions: modulus >= 2, base < modulus;
/// operands outside them get whatever the byte loop makes of them.
[[nodiscard]] std::string ModPowHex(std::string_view base, std::string_view exponent,
                                    std::string_view modulus, platform::Platform& platform);

/// base^exponent mod modulus on machine words, for 2 <= modulus and base <
/// modulus: the value ModPowHex gives for the hexadecimal texts of the three
/// values, with the same yields (once per exponent bit after the first).
[[nodiscard]] Word ModPowWords(Word base, Word exponent, Word modulus,
                               platform::Platform& platform);

/// The same value as ModPowWords, computed in one go without yielding, for
/// a caller that yields around it (the Fermat test yields once per base):
/// at most 128 squarings, microseconds even for a modulus near 2^128. Odd
/// moduli square from the exponent's top bit down, so that a base of 2
/// doubles instead of multiplying.
[[nodiscard]] Word ModPowWordsAtOnce(Word base, Word exponent, Word modulus);

/// The bytes of a hexadecimal text, with the headroom byte in front; no
/// value for a character outside "0"-"9", "a"-"f", "A"-"F". "ABC" gives
/// 00 0A BC; "0D" gives 00 0D; "" gives 00.
[[nodiscard]] std::optional<Bytes> HexToBytes(std::string_view text);

/// Lengthens a to L bytes, zeros in front; an array of L or more bytes is
/// left as it is.
void FitBytes(Bytes& a, int L);

/// base^exponent mod modulus, all of length L; a new array of length L.
/// The bit-serial byte loop; yields once per exponent bit after the first.
/// L of 0 or less gives an empty array.
[[nodiscard]] Bytes ModPowBytes(const Bytes& base, const Bytes& exponent, const Bytes& modulus,
                                int L, platform::Platform& platform);
/// a * b mod modulus (a, b below the modulus); a new array of length L.
[[nodiscard]] Bytes ModMulBytes(const Bytes& a, const Bytes& b, const Bytes& modulus, int L);
/// a becomes (a + b) mod modulus (a, b below the modulus).
void ModAddBytes(Bytes& a, const Bytes& b, const Bytes& modulus, int L);
/// a becomes a - b (a >= b).
void SubtractBytes(Bytes& a, const Bytes& b, int L);
/// a becomes floor(a / 2).
void HalveBytes(Bytes& a);
/// True when bytes 0 .. L-1 are all zero (also for L <= 0).
[[nodiscard]] bool IsZeroBytes(const Bytes& a, int L);
/// Two upper-case hexadecimal digits per byte.
[[nodiscard]] std::string BytesToHex(const Bytes& a);

}  // namespace bignum
