// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The residue rings of the machine-word path: modular multiplication on
// 64-bit words for moduli up to 2^128, by the modulus's size and parity.
// ModPowWords.cpp runs the exponentiation over them; the primality test of
// factors/ uses Montgomery64 for its own exponentiations.

#include <bit>
#include <cstdint>

namespace bignum::words {

using u64 = std::uint64_t;
using u128 = unsigned __int128;

/// a + b mod n for a, b < n <= 2^128, without losing the carry out of 128 bits.
inline u128 AddMod(u128 a, u128 b, u128 n) {
  const u128 s = a + b;
  return (s < a || s >= n) ? s - n : s;
}

/// n^-1 mod 2^64 for odd n (Newton's iteration, 3 -> 96 correct bits).
inline u64 InverseMod64(u64 n) {
  u64 x = n;
  for (int i = 0; i < 5; ++i) x *= 2 - n * x;
  return x;
}

// --- The four residue rings. Each offers one(), in(x), out(a) and mul(a, b);
// values inside the ring may be in Montgomery form.

/// Odd 3 <= n < 2^64, R = 2^64.
struct Montgomery64 {
  u64 n = 0;
  u64 inverse = InverseMod64(n);  ///< n^-1 mod 2^64

  /// t * R^-1 mod n for t < n * R: (t - m n) / R with m = t n^-1 mod R,
  /// whose low words cancel.
  [[nodiscard]] u64 reduce(u128 t) const {
    const u64 m = static_cast<u64>(t) * inverse;
    const u64 mn = static_cast<u64>((u128{m} * n) >> 64);
    const u64 th = static_cast<u64>(t >> 64);
    return th >= mn ? th - mn : th - mn + n;
  }
  [[nodiscard]] u64 one() const { return (0 - n) % n; }
  [[nodiscard]] u64 in(u128 x) const { return static_cast<u64>((x << 64) % n); }
  [[nodiscard]] u128 out(u64 a) const { return reduce(a); }
  [[nodiscard]] u64 mul(u64 a, u64 b) const { return reduce(u128{a} * b); }
};

/// Even 2 <= n < 2^64.
struct Division64 {
  u64 n = 0;
  [[nodiscard]] u64 one() const { return 1; }
  [[nodiscard]] u64 in(u128 x) const { return static_cast<u64>(x); }
  [[nodiscard]] u128 out(u64 a) const { return a; }
  [[nodiscard]] u64 mul(u64 a, u64 b) const { return static_cast<u64>(u128{a} * b % n); }
};

/// Odd 2^64 <= n < 2^128 in two limbs, R = 2^128.
struct Montgomery128 {
  u64 n0 = 0;                               ///< low limb of the modulus
  u64 n1 = 0;                               ///< high limb of the modulus
  u64 negInverse = 0 - InverseMod64(n0);    ///< -n^-1 mod 2^64
  u128 n = u128{n1} << 64 | n0;
  u128 r1 = (0 - n) % n;                    ///< R mod n: 1 in Montgomery form
  u128 r2 = squareOfR();                    ///< R^2 mod n

  /// a * b * R^-1 mod n for a, b < n: the product in four limbs, then two
  /// word-by-word reduction steps; the result is below 2n (one extra bit).
  [[nodiscard]] u128 mul(u128 a, u128 b) const {
    const u64 a0 = static_cast<u64>(a), a1 = static_cast<u64>(a >> 64);
    const u64 b0 = static_cast<u64>(b), b1 = static_cast<u64>(b >> 64);
    u128 p = u128{a0} * b0;
    u64 t0 = static_cast<u64>(p);
    u64 c = static_cast<u64>(p >> 64);
    p = u128{a1} * b0 + c;
    u64 t1 = static_cast<u64>(p);
    u64 t2 = static_cast<u64>(p >> 64);
    p = u128{a0} * b1 + t1;
    t1 = static_cast<u64>(p);
    c = static_cast<u64>(p >> 64);
    p = u128{a1} * b1 + t2 + c;
    t2 = static_cast<u64>(p);
    u64 t3 = static_cast<u64>(p >> 64);

    u64 m = t0 * negInverse;
    p = u128{m} * n0 + t0;  // low word becomes 0
    c = static_cast<u64>(p >> 64);
    p = u128{m} * n1 + t1 + c;
    t1 = static_cast<u64>(p);
    p = u128{t2} + static_cast<u64>(p >> 64);
    t2 = static_cast<u64>(p);
    p = u128{t3} + static_cast<u64>(p >> 64);
    t3 = static_cast<u64>(p);
    u64 t4 = static_cast<u64>(p >> 64);

    m = t1 * negInverse;
    p = u128{m} * n0 + t1;
    c = static_cast<u64>(p >> 64);
    p = u128{m} * n1 + t2 + c;
    t2 = static_cast<u64>(p);
    p = u128{t3} + static_cast<u64>(p >> 64);
    t3 = static_cast<u64>(p);
    t4 += static_cast<u64>(p >> 64);

    const u128 r = u128{t3} << 64 | t2;
    return (t4 != 0 || r >= n) ? r - n : r;
  }
  [[nodiscard]] u128 one() const { return r1; }
  [[nodiscard]] u128 in(u128 x) const { return mul(x, r2); }
  [[nodiscard]] u128 out(u128 a) const { return mul(a, 1); }

 private:
  /// 2 in Montgomery form squared seven times is 2^128 in Montgomery form,
  /// that is R^2 mod n.
  [[nodiscard]] u128 squareOfR() const {
    u128 x = AddMod(r1, r1, n);
    for (int i = 0; i < 7; ++i) x = mul(x, x);
    return x;
  }
};

/// Even 2^64 <= n < 2^128: shift-and-add, as the byte loop, on 128-bit words.
struct ShiftAdd128 {
  u128 n = 0;
  [[nodiscard]] u128 one() const { return 1; }
  [[nodiscard]] u128 in(u128 x) const { return x; }
  [[nodiscard]] u128 out(u128 a) const { return a; }
  [[nodiscard]] u128 mul(u128 a, u128 b) const {
    u128 r = 0;
    for (int bit = 127 - countLeadingZeros(b); bit >= 0; --bit) {
      r = AddMod(r, r, n);
      if ((b >> bit) & 1) r = AddMod(r, a, n);
    }
    return r;
  }

 private:
  static int countLeadingZeros(u128 x) {
    const u64 high = static_cast<u64>(x >> 64);
    return high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<u64>(x));
  }
};

}  // namespace bignum::words
