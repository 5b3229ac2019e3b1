// SPDX-License-Identifier: GPL-3.0-or-later
// The machine-word path of the modular exponentiation.
//
// The Fermat test spends most of its time in b^n mod n. The byte loop of
// Module1 multiplies bit by bit; here the same right-to-left binary
// exponentiation runs on 64-bit words:
//  - odd moduli below 2^64: Montgomery multiplication with one limb;
//  - odd moduli from 2^64 to 2^128: Montgomery multiplication with two limbs;
//  - even moduli below 2^64: a 128-bit product reduced by division;
//  - even moduli from 2^64 to 2^128: shift-and-add on 128-bit words.
// The loop has the byte loop's shape, so it yields at the same points (after
// each squaring that is followed by another pass). Moduli over 128 bits, and
// operands outside the byte loop's preconditions (modulus >= 2, base <
// modulus), are left to the byte loop.
// ModPowWordsAtOnce gives the same values without the yields; there the odd
// moduli run from the exponent's top bit down, with a doubling for base 2.

#include "bignum/ModPowWords.h"
#include "bignum/WordRings.h"

#include <bit>
#include <cassert>
#include <cstdint>

#include "bignum/HexDigits.h"
#include "bignum/Module1.h"
#include "platform/Platform.h"

namespace bignum {

namespace {

using words::Division64;
using words::Montgomery128;
using words::Montgomery64;
using words::ShiftAdd128;
using u64 = std::uint64_t;
using u128 = unsigned __int128;

/// The exponent bits of a word, least significant first.
class WordBits {
 public:
  explicit WordBits(u128 e) : e_(e) {}
  [[nodiscard]] bool empty() const { return e_ == 0; }
  /// The lowest bit; then the exponent is shifted right by one. Returns
  /// whether any bit is left.
  bool next(bool& bit) {
    bit = (e_ & 1) != 0;
    e_ >>= 1;
    return e_ != 0;
  }

 private:
  u128 e_;
};

/// The exponent bits of a hexadecimal text of any length (without leading
/// zeros), least significant first.
class DigitBits {
 public:
  explicit DigitBits(std::string_view digits) : digits_(digits), index_(digits.size()) {
    if (!digits_.empty()) load();
  }
  [[nodiscard]] bool empty() const { return digits_.empty(); }
  bool next(bool& bit) {
    bit = (value_ & 1) != 0;
    value_ >>= 1;
    if (--bitsLeft_ > 0) return true;
    if (index_ == 0) return false;
    load();
    return true;
  }

 private:
  void load() {
    --index_;
    value_ = hex::DigitValue(digits_[index_]);
    // The most significant digit has no leading zero bits.
    bitsLeft_ = index_ == 0 ? std::bit_width(value_) : 4;
  }
  std::string_view digits_;
  std::size_t index_;
  unsigned value_ = 0;
  int bitsLeft_ = 0;
};

/// base^exponent in the ring, by the byte loop's steps: multiply on a set
/// bit, shift, stop when no bit is left, square, yield.
template <class Ring, class Bits, class Yielder>
u128 PowerIn(const Ring& ring, u128 base, Bits bits, Yielder& platform) {
  auto r = ring.one();
  if (bits.empty()) return ring.out(r);
  auto b = ring.in(base);
  for (;;) {
    bool bit = false;
    const bool more = bits.next(bit);
    if (bit) r = ring.mul(r, b);
    if (!more) break;
    b = ring.mul(b, b);
    platform.yield();
  }
  return ring.out(r);
}

/// The exponentiation in the ring that suits the modulus (2 <= n).
template <class Bits, class Yielder>
u128 PowerMod(u128 base, Bits bits, u128 n, Yielder& platform) {
  const bool odd = (n & 1) != 0;
  if ((n >> 64) == 0) {
    const u64 n64 = static_cast<u64>(n);
    if (odd) return PowerIn(Montgomery64{n64}, base, bits, platform);
    return PowerIn(Division64{n64}, base, bits, platform);
  }
  if (odd) {
    return PowerIn(Montgomery128{static_cast<u64>(n), static_cast<u64>(n >> 64)}, base, bits,
                   platform);
  }
  return PowerIn(ShiftAdd128{n}, base, bits, platform);
}

/// What PowerIn does at a yield point when the caller yields itself.
struct NoYield {
  void yield() {}
};

/// 2a mod n for a < n, without a branch: whether the exponent's bits call
/// for a doubling follows no pattern the processor could predict.
inline u64 DoubleMod(u64 a, u64 n) {
  const u64 s = a + a;
  const u64 over = 0 - static_cast<u64>((s < a) | (s >= n));
  return s - (n & over);
}
inline u128 DoubleMod(u128 a, u128 n) { return words::AddMod(a, a, n); }

/// base^e in a Montgomery ring from the exponent's top bit down: square,
/// then multiply by the base on a set bit. For base 2 the multiplication is
/// a doubling, an addition modulo n.
template <class Ring, class Exponent>
u128 TopDownPowerIn(const Ring& ring, u128 base, Exponent e) {
  if (e == 0) return ring.out(ring.one());
  const bool two = base == 2;
  const auto x = two ? DoubleMod(ring.one(), ring.n) : ring.in(base);
  auto r = x;
  const auto high = static_cast<u64>(static_cast<u128>(e) >> 64);
  const int top =
      high != 0 ? 127 - std::countl_zero(high) : 63 - std::countl_zero(static_cast<u64>(e));
  for (int bit = top - 1; bit >= 0; --bit) {
    r = ring.mul(r, r);
    if (((e >> bit) & 1) != 0) r = two ? DoubleMod(r, ring.n) : ring.mul(r, x);
  }
  return ring.out(r);
}

}  // namespace

Word ModPowWordsAtOnce(Word base, Word exponent, Word modulus) {
  assert(modulus >= 2 && base < modulus);
  NoYield none;
  if ((modulus & 1) == 0) return PowerMod(base, WordBits(exponent), modulus, none);
  if ((modulus >> 64) == 0) {
    const Montgomery64 ring{static_cast<u64>(modulus)};
    // An exponent of one word (the Fermat test's, n itself) steps its bits
    // on that word.
    if ((exponent >> 64) == 0) return TopDownPowerIn(ring, base, static_cast<u64>(exponent));
    return TopDownPowerIn(ring, base, exponent);
  }
  return TopDownPowerIn(
      Montgomery128{static_cast<u64>(modulus), static_cast<u64>(modulus >> 64)}, base, exponent);
}

Word ModPowWords(Word base, Word exponent, Word modulus, platform::Platform& platform) {
  assert(modulus >= 2 && base < modulus);
  return PowerMod(base, WordBits(exponent), modulus, platform);
}

namespace words {

std::optional<std::string> TryModPow(std::string_view baseText, std::string_view exponentText,
                                     std::string_view modulusText, platform::Platform& platform) {
  const auto modulusDigits = hex::SignificantDigits(modulusText);
  const auto baseDigits = hex::SignificantDigits(baseText);
  if (modulusDigits.size() > 32 || baseDigits.size() > modulusDigits.size()) return std::nullopt;
  const u128 n = hex::ParseWord(modulusDigits);
  const u128 base = hex::ParseWord(baseDigits);
  if (n < 2 || base >= n) return std::nullopt;
  const auto exponent = hex::SignificantDigits(exponentText);
  const u128 r = exponent.size() <= 32
                     ? PowerMod(base, WordBits(hex::ParseWord(exponent)), n, platform)
                     : PowerMod(base, DigitBits(exponent), n, platform);
  return hex::WordToHex(r);
}

}  // namespace words

}  // namespace bignum
