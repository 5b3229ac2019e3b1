// SPDX-License-Identifier: GPL-3.0-or-later
#include "factors/WideWords.h"

#include <bit>
#include <cmath>
#include <initializer_list>

#include "bignum/WordRings.h"

namespace factors::wide {

namespace {

using bignum::words::AddMod;
using bignum::words::Montgomery128;
using u64 = std::uint64_t;

u128 SubMod(u128 a, u128 b, u128 n) { return a >= b ? a - b : a + (n - b); }

/// x / 2 mod the odd n < 2^127.
u128 Half(u128 x, u128 n) { return (x & 1) != 0 ? (x + n) >> 1 : x >> 1; }

int TrailingZeros(u128 x) {
  const auto low = static_cast<u64>(x);
  return low != 0 ? std::countr_zero(low) : 64 + std::countr_zero(static_cast<u64>(x >> 64));
}

int BitWidth(u128 x) {
  const auto high = static_cast<u64>(x >> 64);
  return high != 0 ? 64 + std::bit_width(high) : std::bit_width(static_cast<u64>(x));
}

/// The greatest common divisor of a and the odd n > 0 (binary method).
u128 Gcd(u128 a, u128 n) {
  if (a == 0) return n;
  a >>= TrailingZeros(a);
  while (a != n) {
    if (a > n) {
      a -= n;
      a >>= TrailingZeros(a);
    } else {
      n -= a;
      n >>= TrailingZeros(n);
    }
  }
  return a;
}

/// The Jacobi symbol (a / n) for the odd n > 0.
int Jacobi(u128 a, u128 n) {
  a %= n;
  int sign = 1;
  while (a != 0) {
    const int twos = TrailingZeros(a);
    a >>= twos;
    const auto r = static_cast<unsigned>(n & 7);
    if ((twos & 1) != 0 && (r == 3 || r == 5)) sign = -sign;
    if ((a & 3) == 3 && (n & 3) == 3) sign = -sign;
    const u128 t = n % a;
    n = a;
    a = t;
  }
  return n == 1 ? sign : 0;
}

/// Whether n is a perfect square.
bool IsSquare(u128 n) {
  auto root = static_cast<u128>(std::sqrt(static_cast<long double>(n)));
  while (root * root > n) --root;
  while ((root + 1) * (root + 1) <= n) ++root;
  return root * root == n;
}

/// The ring of an odd n with the constants of the strong test:
/// n - 1 = odd * 2^twos.
struct StrongTest {
  Montgomery128 ring;
  u128 minusOne = ring.n - ring.one();
  int twos = TrailingZeros(ring.n - 1);
  u128 odd = (ring.n - 1) >> twos;

  explicit StrongTest(u128 n) : ring{static_cast<u64>(n), static_cast<u64>(n >> 64)} {}

  /// Whether n passes the strong test to base a (2 <= a < n).
  [[nodiscard]] bool passes(u128 a) const {
    const u128 base = ring.in(a);
    u128 x = base;
    for (int bit = BitWidth(odd) - 2; bit >= 0; --bit) {
      x = ring.mul(x, x);
      if (((odd >> bit) & 1) != 0) x = ring.mul(x, base);
    }
    if (x == ring.one() || x == minusOne) return true;
    for (int i = 1; i < twos; ++i) {
      x = ring.mul(x, x);
      if (x == minusOne) return true;
    }
    return false;
  }
};

/// The strong Lucas test with P = 1 and Q = (1 - D) / 4, D the first of
/// 5, -7, 9, -11, ... with (D / n) = -1; n odd, no square, above every |D|
/// tried.
bool PassesStrongLucas(const Montgomery128& ring) {
  const u128 n = ring.n;
  long d = 5;
  for (;; d = d > 0 ? -(d + 2) : -d + 2) {
    const u128 residue = d > 0 ? static_cast<u128>(d) : n - static_cast<u128>(-d);
    const int symbol = Jacobi(residue, n);
    if (symbol == -1) break;
    if (symbol == 0) return false;  // n shares a factor with |D| < n
  }
  const u128 dm = ring.in(d > 0 ? static_cast<u128>(d) : n - static_cast<u128>(-d));
  // Q = (1 - D) / 4 as a residue: (1 - D) is a multiple of 4 for these D.
  const long q = (1 - d) / 4;
  const u128 qm = ring.in(q >= 0 ? static_cast<u128>(q) : n - static_cast<u128>(-q));
  // n + 1 = odd * 2^twos.
  const int twos = TrailingZeros(n + 1);
  const u128 odd = (n + 1) >> twos;
  u128 u = ring.one();
  u128 v = ring.one();  // V_1 = P = 1
  u128 qk = qm;
  for (int bit = BitWidth(odd) - 2; bit >= 0; --bit) {
    u = ring.mul(u, v);
    v = SubMod(ring.mul(v, v), AddMod(qk, qk, n), n);
    qk = ring.mul(qk, qk);
    if (((odd >> bit) & 1) != 0) {
      const u128 nextU = Half(AddMod(u, v, n), n);
      v = Half(AddMod(ring.mul(dm, u), v, n), n);
      u = nextU;
      qk = ring.mul(qk, qm);
    }
  }
  if (u == 0 || v == 0) return true;
  for (int r = 1; r < twos; ++r) {
    v = SubMod(ring.mul(v, v), AddMod(qk, qk, n), n);
    if (v == 0) return true;
    qk = ring.mul(qk, qk);
  }
  return false;
}

}  // namespace

bool IsProbablePrime(u128 n) {
  const StrongTest test(n);
  if (!test.passes(2)) return false;
  if (IsSquare(n)) return false;
  return PassesStrongLucas(test.ring);
}

bool IsPrimeBelowThirteenBaseLimit(u128 n) {
  const StrongTest test(n);
  for (const u128 base : {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41}) {
    if (!test.passes(base)) return false;
  }
  return true;
}

u128 RhoDivisor(u128 n, int steps) {
  const Montgomery128 ring{static_cast<u64>(n), static_cast<u64>(n >> 64)};
  constexpr int kBatch = 64;
  // Walks x -> x^2 / R + c: a polynomial map like x^2 + c, one Montgomery
  // product a step; a walk whose cycle closes modulo every factor at once
  // gives way to the next constant.
  for (u128 c = 1; steps >= 2; ++c) {
    auto step = [&](u128 x) { return AddMod(ring.mul(x, x), c, n); };
    u128 y = 2;
    u128 x = y;
    u128 saved = y;
    u128 product = ring.one();
    u128 g = 1;
    // Each round walks 2 * length steps; none starts that would pass the
    // budget.
    for (int length = 1; g == 1 && steps >= 2 * length; length <<= 1) {
      x = y;
      for (int i = 0; i < length; ++i) y = step(y);
      steps -= length;
      for (int k = 0; k < length && g == 1; k += kBatch) {
        saved = y;
        const int batch = length - k < kBatch ? length - k : kBatch;
        for (int i = 0; i < batch; ++i) {
          y = step(y);
          product = ring.mul(product, x > y ? x - y : y - x);
        }
        steps -= batch;
        g = Gcd(product, n);
      }
    }
    if (g == n) {
      // The batch overshot: its steps one at a time.
      y = saved;
      do {
        y = step(y);
        g = Gcd(x > y ? x - y : y - x, n);
      } while (g == 1);
    }
    if (g != 1 && g != n) return g;
  }
  return 0;
}

}  // namespace factors::wide
