// SPDX-License-Identifier: GPL-3.0-or-later
// The batch engine: the option texts compiled once, a sieve over each block
// of numbers, Fermat tests on Montgomery words for the numbers the sieve
// leaves open, LogB residues by precomputed reciprocals, and rows assembled
// from digit tables with the number's text counted up in place.

#include "batch/BatchScan.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>

#include "bignum/WordRings.h"
#include "platform/CheckedMath.h"
#include "platform/RunError.h"
#include "platform/Utf8.h"

namespace batch {

using platform::Number;

namespace {

// ---------------------------------------------------------------------------
// Small primes and the order of 2 modulo each

/// The sieve's primes go up to this: every number below 2^40 that none of
/// them divides is proven prime.
constexpr std::uint32_t kSieveLimit = 1 << 20;
/// The orders of 2 are known for the primes below this; a larger sieve
/// prime only rules out the proof of primality. Beyond it the order test
/// would decide few more numbers than making the table costs.
constexpr std::uint32_t kOrderLimit = 1 << 16;
/// The sieve has at least the primes up to this: every possible base
/// (kMostBases), whose multiples it rejects.
constexpr std::uint32_t kLeastSieveLimit = 1024;
/// A scan started at most this far after the end of the last one moves its
/// sieve on rather than making it afresh.
constexpr u128 kMostSieveSkip = u128{1} << 40;
static_assert(kLeastSieveLimit > kMostBases);

/// A divisor below 2^32 with its reciprocal: remainders of words without a
/// division instruction.
struct Divisor {
  std::uint64_t d = 1;
  std::uint64_t inverse = 0;  ///< floor((2^64 - 1) / d)
  std::uint64_t r64 = 0;      ///< 2^64 mod d

  static Divisor Of(std::uint64_t d) {
    return {d, ~std::uint64_t{0} / d, (~std::uint64_t{0} % d + 1) % d};
  }
  [[nodiscard]] std::uint64_t mod(std::uint64_t x) const {
    const auto q = static_cast<std::uint64_t>((u128{x} * inverse) >> 64);
    std::uint64_t r = x - q * d;
    while (r >= d) r -= d;
    return r;
  }
  /// x mod d for x < 2^96.
  [[nodiscard]] std::uint64_t mod(u128 x) const {
    const auto high = static_cast<std::uint64_t>(x >> 64);
    if (high == 0) return mod(static_cast<std::uint64_t>(x));
    return mod(mod(high) * r64 + mod(static_cast<std::uint64_t>(x)));
  }
};

struct SmallPrime {
  std::uint32_t p;
  std::uint32_t ord2;  ///< the order of 2 modulo p (0 for p = 2 and from kOrderLimit on)
  Divisor byP;         ///< p with its reciprocal
  Divisor byOrd;       ///< ord2 with its reciprocal (when it is known)
};

/// 2^e mod p for an odd prime p, on Montgomery words.
std::uint64_t PowerOfTwo(std::uint64_t e, const bignum::words::Montgomery64& ring) {
  const std::uint64_t one = ring.one();
  std::uint64_t x = one + one >= ring.n ? one + one - ring.n : one + one;
  std::uint64_t r = one;
  while (e != 0) {
    if (e & 1) r = ring.mul(r, x);
    x = ring.mul(x, x);
    e >>= 1;
  }
  return ring.out(r) % ring.n;
}

/// The primes below `limit` with ord_p(2).
std::vector<SmallPrime> MakeSmallPrimes(std::uint32_t limit) {
  const std::uint32_t orderLimit = std::min(limit, kOrderLimit);
  std::vector<std::uint32_t> spf(orderLimit, 0);  // smallest prime factor, for p - 1
  for (std::uint32_t i = 2; i < orderLimit; ++i) {
    if (spf[i] != 0) continue;
    for (std::uint64_t j = i; j < orderLimit; j += i) {
      if (spf[j] == 0) spf[j] = i;
    }
  }
  // The odd numbers below the limit: index i stands for 2i + 1.
  std::vector<std::uint8_t> composite(limit / 2 + 1, 0);
  std::vector<SmallPrime> out = {{2, 0, Divisor::Of(2), Divisor{}}};
  for (std::uint32_t p = 3; p < limit; p += 2) {
    if (composite[p / 2]) continue;
    for (std::uint64_t j = std::uint64_t{p} * p; j < limit; j += 2 * p) composite[j / 2] = 1;
    if (p >= orderLimit) {
      out.push_back({p, 0, Divisor::Of(p), Divisor{}});
      continue;
    }
    // ord_p(2) divides p - 1: take out each prime factor while 2 to the
    // smaller exponent is still 1.
    const bignum::words::Montgomery64 ring{p};
    std::uint32_t ord = p - 1;
    std::uint32_t rest = p - 1;
    while (rest > 1) {
      const std::uint32_t f = spf[rest];
      while (rest % f == 0) rest /= f;
      while (ord % f == 0 && PowerOfTwo(ord / f, ring) == 1) ord /= f;
    }
    out.push_back({p, ord, Divisor::Of(p), Divisor::Of(ord)});
  }
  return out;
}

/// The primes below at least `limit` (at most kSieveLimit) with their
/// orders, made on first use and again when a larger limit is asked for.
std::shared_ptr<const std::vector<SmallPrime>> SmallPrimes(std::uint32_t limit) {
  static std::mutex mutex;
  static std::shared_ptr<const std::vector<SmallPrime>> table;
  static std::uint32_t madeTo = 0;
  limit = std::min(limit, kSieveLimit);
  std::lock_guard lock(mutex);
  if (madeTo < limit) {
    // With room above the limit: the roots of the chunks of a range grow
    // with them, and each would otherwise make the table again.
    const std::uint32_t to = std::min(kSieveLimit, std::max(limit + limit / 4, madeTo * 2));
    table = std::make_shared<const std::vector<SmallPrime>>(MakeSmallPrimes(to));
    madeTo = to;
  }
  return table;
}

// ---------------------------------------------------------------------------
// Residues by reciprocals, and their texts

struct Reciprocal {
  std::uint64_t m;     ///< floor((2^64 - 1) / k)
  std::uint64_t k;
  std::uint64_t r64;   ///< 2^64 mod k
};

inline std::uint64_t ModSmall(std::uint64_t n, const Reciprocal& d) {
  // The quotient is at most one too small: m k > 2^64 - 1 - k, so
  // n / k - q < n (2^64 - m k) / (k 2^64) + 1 < 2.
  const auto q = static_cast<std::uint64_t>((u128{n} * d.m) >> 64);
  const std::uint64_t r = n - q * d.k;
  return r >= d.k ? r - d.k : r;
}

inline std::uint64_t ModSmall(u128 n, const Reciprocal& d) {
  const auto high = static_cast<std::uint64_t>(n >> 64);
  const auto low = static_cast<std::uint64_t>(n);
  if (high == 0) return ModSmall(low, d);
  // n < 2^90: (high mod k) * (2^64 mod k) + (low mod k) is below 2^64.
  return ModSmall(ModSmall(high, d) * d.r64 + ModSmall(low, d), d);
}

/// The reciprocals of the odd divisors 3 .. kMostLogBBound.
const std::vector<Reciprocal>& OddReciprocals() {
  static const std::vector<Reciprocal> table = [] {
    std::vector<Reciprocal> out;
    for (std::uint64_t k = 3; k <= static_cast<std::uint64_t>(kMostLogBBound) + 1; k += 2) {
      out.push_back({~std::uint64_t{0} / k, k, (~std::uint64_t{0} % k + 1) % k});
    }
    return out;
  }();
  return table;
}

/// "   " and the digits of a residue below the LogB bound, 8 bytes a value.
struct ResidueTexts {
  static constexpr std::size_t kCount = static_cast<std::size_t>(kMostLogBBound) + 2;
  std::array<char, 8> text[kCount];
  std::uint8_t size[kCount];
};

const ResidueTexts& Texts() {
  static const ResidueTexts* texts = [] {
    auto* t = new ResidueTexts;
    // The digits counted up in place, not formatted value by value: the
    // table is made at every start.
    char digits[8] = {'0'};
    std::size_t length = 1;
    for (std::size_t v = 0; v < ResidueTexts::kCount; ++v) {
      std::memset(t->text[v].data(), ' ', 8);
      std::memcpy(t->text[v].data() + 3, digits, length);
      t->size[v] = static_cast<std::uint8_t>(3 + length);
      std::size_t i = length;
      while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
      if (i == 0) {
        std::memmove(digits + 1, digits, length++);
        digits[0] = '1';
      } else {
        ++digits[i - 1];
      }
    }
    return t;
  }();
  return *texts;
}

// ---------------------------------------------------------------------------
// The Fermat test on words

inline std::uint64_t AddMod64(std::uint64_t a, std::uint64_t b, std::uint64_t n) {
  // Without a branch: the exponent's bits that call for a doubling follow
  // no pattern the processor could predict.
  const std::uint64_t s = a + b;
  const std::uint64_t over = 0 - static_cast<std::uint64_t>((s < a) | (s >= n));
  return s - (n & over);
}

/// x mod p for a small p, on 64-bit words.
inline std::uint32_t ModWord(u128 x, std::uint32_t p) {
  const auto high = static_cast<std::uint64_t>(x >> 64);
  const auto low = static_cast<std::uint64_t>(x);
  if (high == 0) return static_cast<std::uint32_t>(low % p);
  const std::uint64_t r64 = (~std::uint64_t{0} % p + 1) % p;  // 2^64 mod p
  return static_cast<std::uint32_t>(((high % p) * r64 % p + low % p) % p);
}

/// p times the ring's one, by doubling and adding (no division).
inline std::uint64_t TimesOne(std::uint32_t p, std::uint64_t one, std::uint64_t n) {
  std::uint64_t x = 0;
  for (int bit = 31 - std::countl_zero(p); bit >= 0; --bit) {
    x = AddMod64(x, x, n);
    if ((p >> bit) & 1) x = AddMod64(x, one, n);
  }
  return x;
}

/// p^n = p (mod n) for odd n < 2^64 and a prime p < n.
bool FermatPasses(std::uint64_t n, std::uint32_t p) {
  const bignum::words::Montgomery64 ring{n};
  const std::uint64_t one = ring.one();
  const std::uint64_t x = TimesOne(p, one, n);
  std::uint64_t r = x;
  for (int bit = 62 - std::countl_zero(n); bit >= 0; --bit) {
    r = ring.mul(r, r);
    if ((n >> bit) & 1) r = p == 2 ? AddMod64(r, r, n) : ring.mul(r, x);
  }
  return r == x;
}

/// The same for odd 2^64 <= n < 2^128.
bool FermatPasses(u128 n, std::uint32_t p) {
  if ((n >> 64) == 0) return FermatPasses(static_cast<std::uint64_t>(n), p);
  const bignum::words::Montgomery128 ring{static_cast<std::uint64_t>(n),
                                          static_cast<std::uint64_t>(n >> 64)};
  const u128 x = p == 2 ? bignum::words::AddMod(ring.one(), ring.one(), n) : ring.in(p);
  u128 r = x;
  const int top = 127 - std::countl_zero(static_cast<std::uint64_t>(n >> 64));
  for (int bit = top - 1; bit >= 0; --bit) {
    r = ring.mul(r, r);
    if ((n >> bit) & 1) r = p == 2 ? bignum::words::AddMod(r, r, n) : ring.mul(r, x);
  }
  return r == x;
}

/// 2^n = 2 (mod n) for kLanes odd n < 2^64 of one bit length, in
/// lock-step: the chains of different numbers overlap in the processor
/// as the bases of one number do.
template <std::size_t kLanes>
void Base2Lanes(const std::uint64_t* n, bool* pass) {
  bignum::words::Montgomery64 ring[kLanes];
  std::uint64_t two[kLanes], r[kLanes];
  for (std::size_t i = 0; i < kLanes; ++i) {
    ring[i] = bignum::words::Montgomery64{n[i]};
    const std::uint64_t one = ring[i].one();
    two[i] = AddMod64(one, one, n[i]);
    r[i] = two[i];
  }
  for (int bit = 62 - std::countl_zero(n[0]); bit >= 0; --bit) {
    for (std::size_t i = 0; i < kLanes; ++i) r[i] = ring[i].mul(r[i], r[i]);
    for (std::size_t i = 0; i < kLanes; ++i) {
      const std::uint64_t doubled = AddMod64(r[i], r[i], n[i]);
      const std::uint64_t take = 0 - ((n[i] >> bit) & 1);
      r[i] = (doubled & take) | (r[i] & ~take);
    }
  }
  for (std::size_t i = 0; i < kLanes; ++i) pass[i] = r[i] == two[i];
}

/// p^n = p (mod n) for every base of `bases` (odd prime bases below n), four
/// at a time: their chains share the modulus and the exponent's bits, and
/// run in lock-step, so that the processor overlaps their multiplications.
template <std::size_t kLanes, class Ring, class Word, class Times>
bool LanesPass(const Ring& ring, Word n, int topBit, const std::uint32_t* bases, Times times) {
  Word x[kLanes], r[kLanes];
  for (std::size_t i = 0; i < kLanes; ++i) {
    x[i] = times(bases[i]);
    r[i] = x[i];
  }
  for (int bit = topBit - 1; bit >= 0; --bit) {
    for (std::size_t i = 0; i < kLanes; ++i) r[i] = ring.mul(r[i], r[i]);
    if ((n >> bit) & 1) {
      for (std::size_t i = 0; i < kLanes; ++i) r[i] = ring.mul(r[i], x[i]);
    }
  }
  bool pass = true;
  for (std::size_t i = 0; i < kLanes; ++i) pass = pass && r[i] == x[i];
  return pass;
}

template <class Ring, class Word, class Times>
bool AllPass(const Ring& ring, Word n, int topBit, const std::uint32_t* bases, std::size_t count,
             Times times) {
  // Up to eight chains at a time: a prime near 10^18 has seven bases after
  // 2, whose chains then overlap in one group instead of two.
  std::size_t at = 0;
  for (; at + 8 <= count; at += 8) {
    if (!LanesPass<8>(ring, n, topBit, bases + at, times)) return false;
  }
  switch (count - at) {
    case 7:
      return LanesPass<7>(ring, n, topBit, bases + at, times);
    case 6:
      return LanesPass<6>(ring, n, topBit, bases + at, times);
    case 5:
      return LanesPass<5>(ring, n, topBit, bases + at, times);
    case 4:
      return LanesPass<4>(ring, n, topBit, bases + at, times);
    case 3:
      return LanesPass<3>(ring, n, topBit, bases + at, times);
    case 2:
      return LanesPass<2>(ring, n, topBit, bases + at, times);
    case 1:
      return LanesPass<1>(ring, n, topBit, bases + at, times);
    default:
      return true;
  }
}

bool AllPass(std::uint64_t n, const std::uint32_t* bases, std::size_t count) {
  const bignum::words::Montgomery64 ring{n};
  const std::uint64_t one = ring.one();
  return AllPass(ring, n, 63 - std::countl_zero(n), bases, count,
                 [&](std::uint32_t p) { return TimesOne(p, one, n); });
}

bool AllPass(u128 n, const std::uint32_t* bases, std::size_t count) {
  if ((n >> 64) == 0) return AllPass(static_cast<std::uint64_t>(n), bases, count);
  const bignum::words::Montgomery128 ring{static_cast<std::uint64_t>(n),
                                          static_cast<std::uint64_t>(n >> 64)};
  return AllPass(ring, n, 127 - std::countl_zero(static_cast<std::uint64_t>(n >> 64)), bases,
                 count, [&](std::uint32_t p) { return ring.in(p); });
}

/// Whether odd n < 2^64 is prime: the strong test to the first twelve prime
/// bases decides every number below 3.3 * 10^24.
bool ProvenPrime(std::uint64_t n) {
  const bignum::words::Montgomery64 ring{n};
  const std::uint64_t one = ring.one();
  const std::uint64_t minusOne = n - one;
  std::uint64_t d = n - 1;
  const int s = std::countr_zero(d);
  d >>= s;
  for (const std::uint32_t a : {2u, 3u, 5u, 7u, 11u, 13u, 17u, 19u, 23u, 29u, 31u, 37u}) {
    if (a % n == 0) continue;
    const std::uint64_t x = TimesOne(a, one, n);
    std::uint64_t r = one;
    for (int bit = 63 - std::countl_zero(d); bit >= 0; --bit) {
      r = ring.mul(r, r);
      if ((d >> bit) & 1) r = ring.mul(r, x);
    }
    if (r == one || r == minusOne) continue;
    bool found = false;
    for (int i = 1; i < s && !found; ++i) {
      r = ring.mul(r, r);
      found = r == minusOne;
    }
    if (!found) return false;
  }
  return true;
}

/// n mod k for 2 <= k < 2^53.
inline std::uint64_t ModWide(u128 n, std::uint64_t k) {
  if ((n >> 64) != 0) return static_cast<std::uint64_t>(n % k);
  const auto v = static_cast<std::uint64_t>(n);
  if (k >= (std::uint64_t{1} << 32)) return v % k;
  // The double quotient is within one of the true one.
  auto q = static_cast<std::uint64_t>(static_cast<double>(v) / static_cast<double>(k));
  auto r = static_cast<std::int64_t>(v - q * k);
  while (r < 0) r += static_cast<std::int64_t>(k);
  while (r >= static_cast<std::int64_t>(k)) r -= static_cast<std::int64_t>(k);
  return static_cast<std::uint64_t>(r);
}

/// The primes up to kMostBases, the only bases whose verdict counts.
const std::vector<std::uint32_t>& PrimeBases() {
  static const std::vector<std::uint32_t> bases = [] {
    std::vector<std::uint32_t> out;
    for (std::uint32_t b = 2; b <= static_cast<std::uint32_t>(kMostBases); ++b) {
      bool prime = true;
      for (std::uint32_t d = 2; d * d <= b; ++d) prime = prime && b % d != 0;
      if (prime) out.push_back(b);
    }
    return out;
  }();
  return bases;
}

u128 IsqrtCeil(u128 n) {
  auto r = static_cast<u128>(std::sqrt(static_cast<double>(n)));
  while (r * r > n) --r;
  while ((r + 1) * (r + 1) <= n) ++r;
  return r + 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// The compiled options

struct BatchEngine::Compiled {
  ScanSettings settings;
  RowForm rows;  ///< the rows a range's scan writes
  double basesValue = 0;  ///< leading numeric value of the bases text
  // LogB, as the stage makes it of its texts.
  bool times = false;
  Number multiplier = 1;
  double power = 1;
  bool naturalLog = false;
  std::optional<double> lnLogBase;
  // Root, as the stage makes it of its texts.
  double rootExponent = 0;  ///< 1 / the leading value of txExp
  double lowerValue = 0;    ///< leading values of the window's two ends
  double upperValue = 0;

  /// The largest base the Fermat loop tests for a number of this double
  /// value (below 2: none), as the stage forms the count.
  [[nodiscard]] std::uint32_t lastBase(double nDouble) const {
    return lastBaseAtOrder(std::floor(std::log(nDouble) / std::log(10.0)));
  }

  /// The same for a number whose decimal order, as the stage computes it
  /// from the double, is `decimalOrder`.
  [[nodiscard]] std::uint32_t lastBaseAtOrder(double decimalOrder) const {
    double baseCount;
    if (settings.mode == 0) {
      baseCount = basesValue > decimalOrder ? basesValue : decimalOrder;
    } else {
      baseCount = !settings.bases.empty() ? basesValue : decimalOrder;
    }
    if (!(baseCount >= 2)) return 1;
    auto last = static_cast<std::uint32_t>(std::floor(baseCount));
    if (settings.mode == 2) last = 2;  // "First" stops after base 2
    return last;
  }

  /// The LogB loop's bound for a number, or none where the stage would
  /// raise (the per-number engine then reports it).
  [[nodiscard]] std::optional<double> logBound(double nDouble) const {
    try {
      bool haveLog = true;
      double bound = 0;
      try {
        if (naturalLog) {
          bound = platform::Ln(nDouble);
        } else if (lnLogBase) {
          bound = platform::Divide(platform::Ln(nDouble), *lnLogBase);
        } else {
          haveLog = false;
        }
      } catch (const platform::RunError&) {
        haveLog = false;
      }
      if (!haveLog) return 0.0;
      if (times) {
        const Number exact = multiplier * bound;
        (void)platform::Floor(exact).toText();  // the caption: raises where the stage does
        return exact.toDouble();
      }
      return platform::Power(bound, power);
    } catch (const platform::RunError&) {
      return std::nullopt;
    }
  }
};

BatchEngine::BatchEngine(std::unique_ptr<Compiled> compiled) : compiled_(std::move(compiled)) {}
BatchEngine::~BatchEngine() = default;

namespace {

/// The options compiled, or null where the engine does not cover them: for
/// a range, or for the runs of single numbers (`single`), which certify
/// nothing and take the Fermat test off.
std::unique_ptr<BatchEngine::Compiled> CompileOptions(const ScanSettings& s, bool single) {
  if (s.mode < 0 || s.mode > 2) return nullptr;
  auto c = std::make_unique<BatchEngine::Compiled>();
  c->settings = s;
  if (s.fermat) {
    try {
      c->basesValue = platform::LeadingValue(s.bases);
    } catch (const platform::RunError&) {
      return nullptr;  // the stage raises at every number
    }
    const bool countFromText = s.mode == 0 || !s.bases.empty();
    if (countFromText && !(c->basesValue <= kMostBases)) return nullptr;
    // Without a base every number the filter passes reaches LogB, and most
    // composites of a range would need the pseudoprime report.
    if (!single && s.logB && s.mode != 0 && !s.bases.empty() && !(c->basesValue >= 2)) {
      return nullptr;
    }
  }
  if (s.logB) {
    try {
      if (platform::ReadsAsNumber(s.logx, s.format)) {
        c->times = true;
        c->multiplier = platform::ParseNumber(s.logx, s.format);
      } else {
        const std::string_view logx = s.logx;
        const std::size_t first = logx.empty() ? 0 : platform::CharacterEnd(logx, 0);
        const std::string_view rest = logx.substr(first);
        c->times = logx.substr(0, first) == "*";
        if (!rest.empty()) c->multiplier = platform::ParseNumber(rest, s.format);
      }
      c->power = c->multiplier.toDouble();
    } catch (const platform::RunError&) {
      return nullptr;  // the stage raises at every number
    }
    c->naturalLog = !platform::ReadsAsNumber(s.logb, s.format);
    if (!c->naturalLog) {
      try {
        c->lnLogBase = platform::Ln(platform::LeadingValue(s.logb));
      } catch (const platform::RunError&) {
      }
    }
  }
  if (s.root) {
    // The texts must read, so that no step of the window fails and keeps
    // the previous number's value.
    const std::size_t dash = s.window.find('-');
    if (dash == std::string::npos) return nullptr;
    try {
      c->rootExponent = platform::Divide(1, platform::LeadingValue(s.exp));
      c->lowerValue = platform::LeadingValue(std::string_view(s.window).substr(0, dash));
      c->upperValue = platform::LeadingValue(std::string_view(s.window).substr(dash + 1));
    } catch (const platform::RunError&) {
      return nullptr;
    }
    if (!std::isfinite(c->rootExponent)) return nullptr;
  }
  OddReciprocals();
  Texts();
  return c;
}

}  // namespace

std::unique_ptr<BatchEngine> BatchEngine::Make(const ScanSettings& s, const RowForm& rows) {
  if (s.singleNumber || !s.fermat || s.certify) return nullptr;
  auto c = CompileOptions(s, false);
  if (!c) return nullptr;
  c->rows = rows;
  return std::make_unique<BatchEngine>(std::move(c));
}

double BatchEngine::rowBytesPerNumber(const Number& n) const {
  const double nDouble = std::max(n.toDouble(), 16.0);
  const double digits = std::floor(std::log10(nDouble)) + 1;
  double primeRow = 0;
  if (compiled_->settings.logB) {
    const double bound = std::min(compiled_->logBound(nDouble).value_or(0.0), kMostLogBBound);
    if (bound > 0) primeRow += bound / 2 * (3 + std::log10(bound) + 1);
  }
  if (compiled_->settings.root) {
    const double root = std::pow(nDouble, compiled_->rootExponent);
    const double span = std::fabs(compiled_->upperValue - compiled_->lowerValue) * root + 1;
    primeRow += std::min(span * (3 + std::log10(std::max(root, 1.0)) + 1),
                         static_cast<double>(kMaxResidueText));
  }
  // Rows of the numbers the filter and the Fermat test reject, and the
  // primes' rows at twice their density near n. (At their density itself
  // the chunks of many workers near 10^18 hold more rows than the writer
  // takes in time: more memory at the peak and no faster.) A JSON line
  // adds its keys and the number a second time.
  const RowForm& rows = compiled_->rows;
  const double json = rows.jsonl ? 32 + digits : 0;
  return (rows.composites ? 20 + digits + json : 0) +
         (rows.primes ? (primeRow + json) / std::log(nDouble) * 2 : 0);
}

bool BatchEngine::Covers(const Number& first, const Number& last) {
  if (first.scale() != 0 || last.scale() != 0 || first.isNegative() || last.isNegative()) {
    return false;
  }
  return first.coefficient() >= kFirstCovered && last.coefficient() <= kLastCovered &&
         first.coefficient() <= last.coefficient();
}

// ---------------------------------------------------------------------------
// The scan of a stretch

namespace {

constexpr std::uint8_t kRejected = 1;  ///< a base fails for this number
constexpr std::uint8_t kHasFactor = 2;  ///< a sieve prime divides it
constexpr std::uint8_t kBase2Known = 4;  ///< the base-2 test has been made
constexpr std::uint8_t kBase2Fails = 8;  ///< and 2^n = 2 (mod n) does not hold
/// Room for a row's beginning: "composites\t", 28 digits and "   :   ".
constexpr std::size_t kPrefixRoom = 48;
/// The same for the beginning of a JSON line, up to the row's "   :   ",
/// with the 28 digits twice: {"list": "composites", "number": "N", "row": "N
constexpr std::size_t kJsonPrefixRoom = 112;

/// Writes the Root part of n's residue text at `at` in `out` and moves
/// `at` past it (`sievedPrime`: n is known to be prime); `out` grows where
/// it has no room and is never cut back, so that the old bytes of a reused
/// buffer past `at` stay to be written over. False when the number needs
/// the per-number engine (a step that raises, a window below 2, a zero).
bool RootResidues(const BatchEngine::Compiled& c, u128 n, double nDouble, bool sievedPrime,
                  std::string& out, std::size_t& at, std::size_t residueStart);

class Scan final : public BlockScan {
 public:
  Scan(const BatchEngine::Compiled& c, u128 first, u128 last) : c_(c) { start(first, last); }

  void restart(const Number& first, const Number& last) override {
    start(first.coefficient(), last.coefficient());
  }

  /// Sets the scan up for first .. last, keeping the buffers it has.
  void start(u128 first, u128 last) {
    next_ = first;
    last_ = last;
    blockAt_ = blockSize_ = 0;
    flags_.resize(static_cast<std::size_t>(std::min<u128>(kBlock, last - first + 1)));
    // Primes without a known order only serve the proof of primality: where
    // the sieve cannot reach sqrt(last), they are left out, and so they are
    // where setting them up for a short stretch would cost more than the
    // Fermat tests of its primes.
    const u128 root = IsqrtCeil(last);
    const u128 length = last - first + 1;
    const bool proofs = root < kOrderLimit || (root < kSieveLimit && length >= root / 64);
    u128 limit = proofs ? root : kOrderLimit - 1;
    // Without the proof, a prime far above the stretch's length rejects
    // few of its numbers, fewer than finding its order costs: a short
    // stretch sieves by fewer primes (but by every possible base).
    if (!proofs) limit = std::min<u128>(limit, std::max<u128>(length / 2, kLeastSieveLimit));
    if (first == sieveNext_ && limit <= sieveLimit_) {
      // The stretch goes on where the last one ended, with a sieve that has
      // the primes it needs: its places and counts are those of its next
      // block already.
    } else if (first > sieveNext_ && first - sieveNext_ <= kMostSieveSkip && limit <= sieveLimit_ &&
               !sieve_.empty()) {
      // A stretch a little after the last one (a worker's next chunk, the
      // other workers' chunks in between): the sieve moves on to it.
      skipSieve(static_cast<std::uint64_t>(first - sieveNext_));
    } else {
      // With the proof, some primes above the root: the next stretches'
      // roots grow a little, and each would otherwise make the sieve again.
      if (proofs) limit = std::min<u128>(limit + limit / 32, kSieveLimit - 1);
      const auto table = SmallPrimes(static_cast<std::uint32_t>(limit) + 1);
      sieve_.clear();
      sieve_.reserve(table->size());
      for (const SmallPrime& sp : *table) {
        if (sp.p > limit) break;
        Entry e{sp.p, sp.ord2, 0, 0};
        const auto r = static_cast<std::uint32_t>(sp.byP.mod(first));
        e.offset = r == 0 ? 0 : sp.p - r;
        if (sp.ord2 != 0) {
          // (m - 1) mod ord for the first multiple m; later multiples step
          // it by 1, as p = 1 (mod ord).
          const u128 m = first + e.offset;
          e.count = static_cast<std::uint32_t>(sp.byOrd.mod(m - 1));
        }
        sieve_.push_back(e);
      }
      sieveLimit_ = limit;
      sieveNext_ = first;
    }
    // A number below this with no sieve factor is prime.
    provesUpTo_ = sieveLimit_ * sieveLimit_;
    residuesKnown_ = 0;
    // The number's text and its residues mod 6, 2 and 5.
    text_ = Number::FromParts(false, first, 0).toText();
    makePrefixes();
    r6_ = ModWord(first, 6);
    r10_ = ModWord(first, 10);
  }

  bool done() const override { return next_ > last_; }
  Number next() const override { return Number::FromParts(false, next_, 0); }

  bool scanBlock(std::string* rows, RowTally& tally, PerNumber& perNumber,
                 std::size_t byteLimit, std::size_t* end = nullptr) override {
    return c_.rows.jsonl ? scanRows<true>(rows, tally, perNumber, byteLimit, end)
                         : scanRows<false>(rows, tally, perNumber, byteLimit, end);
  }

 private:
  /// scanBlock with the rows as JSON lines (kJson) or tab-separated: each
  /// form's beginnings are copied whole, in as many bytes as it needs.
  template <bool kJson>
  bool scanRows(std::string* rows, RowTally& tally, PerNumber& perNumber, std::size_t byteLimit,
                std::size_t* end);

  struct Entry {
    std::uint32_t p;
    std::uint32_t ord;     ///< ord_p(2), 0 for p = 2
    std::uint32_t offset;  ///< of the first multiple in the block
    std::uint32_t count;   ///< (that multiple - 1) mod ord
  };

  void sieve(u64 size, std::uint32_t lastBaseMin);
  /// Moves the sieve's places and counts on by `gap` numbers, to the
  /// number `gap` after sieveNext_, without marking the numbers between.
  void skipSieve(std::uint64_t gap);
  /// Makes the base-2 test of the block's numbers the sieve leaves open,
  /// four at a time (the block's numbers are below 2^64).
  void base2Tests(u64 size);
  bool fermat(u128 n, std::uint8_t flags, std::uint32_t lastBase) const;
  /// Writes the Root part of n's residue text at `at` (RootResidues);
  /// false when the number needs the per-number engine (a step that
  /// raises, a window below 2, a zero).
  bool rootResidues(u128 n, double nDouble, std::uint8_t flags, std::string& out,
                    std::size_t& at, std::size_t residueStart) const;
  /// Makes residues_ n mod 3, 5, .. for the first `divisors` odd divisors:
  /// from the residues of the last number they were made for where n is
  /// a little above it (a step below each divisor is an addition).
  // Both are kept inline in each form's loop of scanRows, as in one loop:
  // called, they cost the default scan some 5% of its instructions.
  [[gnu::always_inline]] void logResidues(u128 n, std::size_t divisors);
  /// Moves the number on by one: its residues, and its text where a digit
  /// other than the last changes.
  [[gnu::always_inline]] void countUp();
  /// Makes the two row beginnings from the number's text.
  void makePrefixes();

  const BatchEngine::Compiled& c_;
  u128 next_ = 0;
  u128 last_ = 0;
  u128 provesUpTo_ = 0;
  std::vector<Entry> sieve_;
  u128 sieveLimit_ = 0;  ///< the sieve has the primes up to this
  u128 sieveNext_ = 0;   ///< the number the sieve's places and counts start from
  std::vector<std::uint8_t> flags_;
  std::string text_;    ///< the decimal text of next_, but for its last digit (r10_)
  /// A row's beginning, copied as kPrefixRoom (kJsonPrefixRoom) bytes at a
  /// time. The number's text is in it once, or twice in a JSON line.
  struct Prefix {
    std::array<char, kJsonPrefixRoom> text{};
    std::size_t size = 0;
    std::array<std::size_t, 2> textAt{};  ///< where each copy of the text starts
    std::size_t copies = 1;
    std::size_t firstLastDigit = 0;  ///< the place of the first copy's last digit
  };
  /// "composites\t", the text and the separator; or the JSON line's keys,
  /// the text as "number", and the row's own beginning
  Prefix compositePrefix_;
  Prefix primePrefix_;  ///< the same for "primes"
  unsigned r6_ = 0;     ///< next_ mod 6
  unsigned r10_ = 0;    ///< next_ mod 10
  std::string scratch_;  ///< the rows of a quiet scan, one number at a time
  std::vector<std::uint32_t> residues_ =
      std::vector<std::uint32_t>(static_cast<std::size_t>(kMostLogBBound) / 2 + 1);
  std::size_t residuesKnown_ = 0;  ///< residues_ holds this many of residuesOf_
  u128 residuesOf_ = 0;
  // The block under way: its first number, size, and the next number's place.
  u128 blockFirst_ = 0;
  u64 blockSize_ = 0;
  u64 blockAt_ = 0;
  std::uint32_t lastBaseMin_ = 0;  ///< the least base count of the block
  bool perNumberBases_ = false;    ///< the count may differ within the block
};

/// floor(d / p) and d mod p for d below 2^50, by a division of doubles
/// (pipelined, where an integer division is not) put right by one step.
inline std::uint64_t QuotientOf(std::uint64_t d, std::uint32_t p, std::uint64_t& r) {
  auto q = static_cast<std::uint64_t>(static_cast<double>(d) / static_cast<double>(p));
  auto rest = static_cast<std::int64_t>(d - q * p);
  if (rest < 0) {
    --q;
    rest += p;
  } else if (rest >= static_cast<std::int64_t>(p)) {
    ++q;
    rest -= p;
  }
  r = static_cast<std::uint64_t>(rest);
  return q;
}

void Scan::skipSieve(std::uint64_t gap) {
  for (Entry& e : sieve_) {
    if (e.offset >= gap) {
      e.offset = static_cast<std::uint32_t>(e.offset - gap);
      continue;
    }
    // The multiples at offset, offset + p, .. below the gap are skipped:
    // q + 1 of them, with gap - 1 - offset = q p + r.
    const std::uint64_t d = gap - 1 - e.offset;
    std::uint64_t r = d;
    const std::uint64_t q = d < e.p ? 0 : QuotientOf(d, e.p, r);
    e.offset = static_cast<std::uint32_t>(e.p - 1 - r);
    if (e.ord != 0) {
      // Each multiple steps the count by 1 (p = 1 mod ord).
      std::uint64_t steps = q;
      if (steps >= e.ord) QuotientOf(q, e.ord, steps);
      std::uint64_t count = e.count + steps + 1;
      while (count >= e.ord) count -= e.ord;
      e.count = static_cast<std::uint32_t>(count);
    }
  }
  sieveNext_ += gap;
}

void Scan::sieve(u64 size, std::uint32_t lastBaseMin) {
  std::memset(flags_.data(), 0, size);
  std::uint8_t* flags = flags_.data();
  const bool base2 = lastBaseMin >= 2;
  for (Entry& e : sieve_) {
    u64 pos = e.offset;
    if (pos >= size) {
      // No multiple in the block (most primes of a short block).
      e.offset = static_cast<std::uint32_t>(pos - size);
      continue;
    }
    if (e.p <= lastBaseMin || !base2 || e.ord == 0) {
      // A base that divides n rejects it; without base 2 a factor only
      // rules out the proof of primality.
      const std::uint8_t mark = e.p <= lastBaseMin ? kRejected | kHasFactor : kHasFactor;
      u64 multiples = 0;
      for (; pos < size; pos += e.p, ++multiples) flags[pos] |= mark;
      if (e.ord != 0) e.count = static_cast<std::uint32_t>((e.count + multiples) % e.ord);
    } else {
      std::uint32_t count = e.count;
      for (; pos < size; pos += e.p) {
        flags[pos] |= count == 0 ? kHasFactor : kRejected | kHasFactor;
        if (++count == e.ord) count = 0;
      }
      e.count = count;
    }
    e.offset = static_cast<std::uint32_t>(pos - size);
  }
  sieveNext_ = blockFirst_ + size;
}

void Scan::base2Tests(u64 size) {
  constexpr std::size_t kLanes = 4;
  std::uint8_t* flags = flags_.data();
  std::uint64_t n[kLanes];
  u64 at[kLanes];
  bool pass[kLanes];
  std::size_t lanes = 0;
  auto record = [&](std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      flags[at[i]] |= pass[i] ? kBase2Known : kBase2Known | kBase2Fails;
    }
  };
  for (u64 j = 0; j < size; ++j) {
    const std::uint8_t f = flags[j];
    const auto v = static_cast<std::uint64_t>(blockFirst_ + j);
    // The numbers fermat() would test at base 2: odd, not rejected by the
    // sieve, not proven prime by it.
    if ((f & kRejected) || (v & 1) == 0 || (!(f & kHasFactor) && v < provesUpTo_)) continue;
    if (lanes != 0 && std::countl_zero(v) != std::countl_zero(n[0])) {
      // A new bit length: the lanes so far go one by one.
      for (std::size_t i = 0; i < lanes; ++i) pass[i] = FermatPasses(n[i], 2);
      record(lanes);
      lanes = 0;
    }
    n[lanes] = v;
    at[lanes] = j;
    if (++lanes == kLanes) {
      Base2Lanes<kLanes>(n, pass);
      record(kLanes);
      lanes = 0;
    }
  }
  for (std::size_t i = 0; i < lanes; ++i) pass[i] = FermatPasses(n[i], 2);
  record(lanes);
}

bool Scan::fermat(u128 n, std::uint8_t flags, std::uint32_t lastBase) const {
  if (lastBase < 2) return true;
  if (flags & kRejected) return false;
  if (!(flags & kHasFactor) && n < provesUpTo_) return true;  // prime: every base passes
  // Base 2 alone first: it rejects nearly every composite that gets here.
  if (flags & kBase2Known) {
    if (flags & kBase2Fails) return false;
  } else if (!FermatPasses(n, 2)) {
    return false;
  }
  const std::vector<std::uint32_t>& bases = PrimeBases();
  std::size_t count = 1;
  while (count < bases.size() && bases[count] <= lastBase) {
    // The sieve has rejected the multiples of the bases up to the block's
    // least count; a number whose count is higher checks the others.
    if (bases[count] > lastBaseMin_ && ModWord(n, bases[count]) == 0) return false;
    ++count;
  }
  return AllPass(n, bases.data() + 1, count - 1);
}

bool Scan::rootResidues(u128 n, double nDouble, std::uint8_t flags, std::string& out,
                        std::size_t& at, std::size_t residueStart) const {
  return RootResidues(c_, n, nDouble, !(flags & kHasFactor) && n < provesUpTo_, out, at,
                      residueStart);
}

bool RootResidues(const BatchEngine::Compiled& c, u128 n, double nDouble, bool sievedPrime,
                  std::string& out, std::size_t& at, std::size_t residueStart) {
  double low, high;
  try {
    const double rootValue = std::floor(platform::Power(nDouble, c.rootExponent));
    low = std::floor(platform::Multiply(c.lowerValue, rootValue));
    high = std::floor(platform::Multiply(c.upperValue, rootValue));
    if (low == 0) low = rootValue;
    if (high == 0) high = rootValue;
  } catch (const platform::RunError&) {
    return false;
  }
  // Room for `need` bytes at `at`: the string grows (by some pages at a
  // time, as a block's rows do) but keeps the bytes past them.
  auto room = [&](std::size_t need) -> char* {
    if (out.size() - at < need) out.resize(at + std::max<std::size_t>(need, 4096));
    return out.data() + at;
  };
  if (c.settings.logB) {  // the LogB part never reaches the cap
    *room(1) = ',';
    ++at;
  }
  if (!(high >= low)) return true;  // an empty window
  // Divisors 0 and 1, negative ones, and ones near the number itself are
  // the per-number engine's.
  if (!(low >= 2) || !(high < 9007199254740992.0) || static_cast<u128>(high) >= n) return false;
  const auto first = static_cast<std::uint64_t>(low);
  const std::uint64_t count = static_cast<std::uint64_t>(high - low) + 1;
  // A prime has no zero residue: past the stored text its residues need
  // not be taken, only counted.
  const bool prime = sievedPrime || ((n >> 64) == 0 && ProvenPrime(static_cast<std::uint64_t>(n)));
  std::uint64_t omitted = 0;
  char digits[24];
  const ResidueTexts& texts = Texts();
  // The stored residues are written in place: room for all of them, or up
  // to the cap (each takes at most 23 characters, and a table entry is
  // copied as 8 bytes).
  char* p = room(static_cast<std::size_t>(
      std::min<u128>(u128{count} * 24 + 8, residueStart + kMaxResidueText + 8 - at)));
  char* const base = out.data() + residueStart;
  std::uint64_t i = 0;
  for (; i < count && static_cast<std::size_t>(p - base) + 3 + 24 <= kMaxResidueText; ++i) {
    const std::uint64_t r = ModWide(n, first + i);
    if (r < ResidueTexts::kCount) {
      std::memcpy(p, texts.text[r].data(), 8);
      p += texts.size[r];
    } else {
      p[0] = p[1] = p[2] = ' ';
      p = std::to_chars(p + 3, p + 23, r).ptr;
    }
    if (r == 0) {
      at = static_cast<std::size_t>(p - out.data());
      return false;
    }
  }
  at = static_cast<std::size_t>(p - out.data());
  if (i < count) {
    if (prime) {
      omitted = count - i;
    } else {
      for (; i < count; ++i, ++omitted) {
        if (ModWide(n, first + i) == 0) return false;
      }
    }
  }
  if (omitted != 0) {
    const std::string_view more = omitted == 1 ? " more residue)" : " more residues)";
    const char* end = std::to_chars(digits, digits + sizeof digits, omitted).ptr;
    const auto size = static_cast<std::size_t>(end - digits);
    p = room(8 + size + more.size());
    std::memcpy(p, "   ... (", 8);
    std::memcpy(p + 8, digits, size);
    std::memcpy(p + 8 + size, more.data(), more.size());
    at += 8 + size + more.size();
  }
  return true;
}

inline void Scan::logResidues(u128 n, std::size_t divisors) {
  const std::vector<Reciprocal>& reciprocals = OddReciprocals();
  std::uint32_t* r = residues_.data();
  std::size_t from = 0;
  if (residuesKnown_ != 0 && n > residuesOf_ && n - residuesOf_ < (u128{1} << 31)) {
    const auto step = static_cast<std::uint32_t>(n - residuesOf_);
    from = std::min(residuesKnown_, divisors);
    // The divisors k = 2i + 3 up to the step afresh, the larger ones by
    // adding it (r + step < 2k).
    const std::size_t small = step >= 3 ? std::min<std::size_t>(from, (step - 3) / 2 + 1) : 0;
    for (std::size_t i = 0; i < small; ++i) r[i] = static_cast<std::uint32_t>(ModSmall(n, reciprocals[i]));
    for (std::size_t i = small; i < from; ++i) {
      const auto k = static_cast<std::uint32_t>(2 * i + 3);
      const std::uint32_t v = r[i] + step;
      r[i] = v >= k ? v - k : v;
    }
  }
  for (std::size_t i = from; i < divisors; ++i) r[i] = static_cast<std::uint32_t>(ModSmall(n, reciprocals[i]));
  residuesKnown_ = divisors;
  residuesOf_ = n;
}

void Scan::makePrefixes() {
  auto make = [&](Prefix& prefix, std::string_view list) {
    std::string row;
    if (c_.rows.jsonl) {
      // AppendRow's JSON line: none of these texts needs an escape.
      row.append("{\"list\": \"").append(list).append("\", \"number\": \"");
      prefix.textAt[0] = row.size();
      row.append(text_).append("\", \"row\": \"");
      prefix.textAt[1] = row.size();
      prefix.copies = 2;
    } else {
      row.append(list).append("\t");
      prefix.textAt[0] = row.size();
      prefix.copies = 1;
    }
    prefix.firstLastDigit = prefix.textAt[0] + text_.size() - 1;
    row.append(text_).append("   :   ");
    prefix.text.fill(' ');
    std::memcpy(prefix.text.data(), row.data(), row.size());
    prefix.size = row.size();
  };
  make(compositePrefix_, "composites");
  make(primePrefix_, "primes");
}

inline void Scan::countUp() {
  ++next_;
  r6_ = r6_ == 5 ? 0 : r6_ + 1;
  if (r10_ != 9) {
    // Only the last digit changes: the rows take it from r10_, so the row
    // beginnings are not stored to byte by byte just before each is copied
    // out whole (a load that a narrow store overlaps waits for it).
    ++r10_;
    return;
  }
  r10_ = 0;
  std::size_t i = text_.size() - 1;
  text_[i] = '0';
  while (i > 0 && text_[i - 1] == '9') text_[--i] = '0';
  if (i == 0) {
    text_.insert(text_.begin(), '1');
    makePrefixes();
    return;
  }
  ++text_[i - 1];
  // The digits that changed, into every copy of the text in both row
  // beginnings.
  for (Prefix* prefix : {&compositePrefix_, &primePrefix_}) {
    for (std::size_t copy = 0; copy < prefix->copies; ++copy) {
      char* const to = prefix->text.data() + prefix->textAt[copy];
      for (std::size_t k = i - 1; k < text_.size(); ++k) to[k] = text_[k];
    }
  }
}

/// Whether a power of ten lies within a millionth of [low, high]: there the
/// double quotient behind the decimal order may step, so each number forms
/// its own base count.
bool NearPowerOfTen(u128 low, u128 high) {
  const u128 margin = low / 1000000 + 2;
  u128 p = 1;
  for (int i = 0; i <= 28; ++i, p *= 10) {
    if (p + margin >= low && p <= high + margin) return true;
  }
  return false;
}

template <bool kJson>
bool Scan::scanRows(std::string* rows, RowTally& tally, PerNumber& perNumber,
                    std::size_t byteLimit, std::size_t* end) {
  if (done()) return true;
  if (blockAt_ == blockSize_) {
    // A new block: its sieve, and its base count where it cannot change.
    blockFirst_ = next_;
    blockSize_ = static_cast<u64>(std::min<u128>(kBlock, last_ - blockFirst_ + 1));
    blockAt_ = 0;
    const u128 lastOfBlock = blockFirst_ + blockSize_ - 1;
    const bool perNumberCount = c_.settings.mode == 0 && NearPowerOfTen(blockFirst_, lastOfBlock);
    const std::uint32_t baseFirst = c_.lastBase(static_cast<double>(blockFirst_));
    const std::uint32_t baseLast = c_.lastBase(static_cast<double>(lastOfBlock));
    lastBaseMin_ = std::min(baseFirst, baseLast);
    perNumberBases_ = perNumberCount || baseFirst != baseLast;
    sieve(blockSize_, lastBaseMin_);
    if (lastBaseMin_ >= 2 && (lastOfBlock >> 64) == 0) base2Tests(blockSize_);
  }
  const u128 first = blockFirst_;
  const u64 size = blockSize_;
  const std::uint32_t lastBaseMin = lastBaseMin_;
  const bool perNumberBases = perNumberBases_;

  const bool base6 = c_.settings.base6;
  const bool logB = c_.settings.logB;
  // The rows of a list not written are counted alone; a prime's row is
  // still made where its Root residues are taken, whose cap on stored
  // text decides which are.
  const bool writeComposites = rows != nullptr && c_.rows.composites;
  const bool writePrimes = rows != nullptr && c_.rows.primes;
  const ResidueTexts& texts = Texts();
  std::string& out = rows != nullptr ? *rows : scratch_;
  // The rows are written at `at` into room grown ahead of it (the string
  // is cut back to `at` wherever another writer appends to it, and at the
  // end unless the caller carries the end in `end`): no append per piece
  // of a row.
  if (rows == nullptr) end = nullptr;
  std::size_t at = end != nullptr ? *end : rows != nullptr ? rows->size() : 0;
  // The rows so far end at `at`: in `*end`, or as the string's size.
  auto finishRows = [&] {
    if (end != nullptr) {
      *end = at;
    } else {
      out.resize(rows != nullptr ? at : 0);
    }
  };
  auto room = [&](std::size_t need) -> char* {
    if (out.size() - at < need) out.resize(at + std::max<std::size_t>(need, 4096));
    return out.data() + at;
  };
  constexpr std::size_t kRoom = kJson ? kJsonPrefixRoom : kPrefixRoom;
  constexpr std::string_view kRowEnd = kJson ? "\"}\n" : "\n";
  // A row's beginning at p, with the number's last digit put in (before
  // "   :   ", and in a JSON line as "number" too); returns its end.
  auto writePrefix = [&](char* p, const Prefix& prefix) {
    std::memcpy(p, prefix.text.data(), kRoom);
    const char digit = static_cast<char>('0' + r10_);
    if constexpr (kJson) p[prefix.firstLastDigit] = digit;
    p += prefix.size;
    p[-8] = digit;
    return p;
  };
  // A composite's row: its beginning, the residue mod 6 with Base 6, ';'
  // when a base rejected it.
  auto compositeRow = [&](unsigned r6, bool rejected) {
    char* p = writePrefix(room(kRoom + 2 + kRowEnd.size()), compositePrefix_);
    if (base6) {
      *p++ = static_cast<char>('0' + r6);
      if (rejected) *p++ = ';';
    }
    std::memcpy(p, kRowEnd.data(), kRowEnd.size());
    p += kRowEnd.size();
    at = static_cast<std::size_t>(p - out.data());
  };

  const std::size_t sizeAtStart = at;
  for (u64 j = blockAt_; j < size; ++j, countUp()) {
    if (rows != nullptr && at - sizeAtStart >= byteLimit) {
      finishRows();
      blockAt_ = j;
      return true;
    }
    if (rows == nullptr) at = 0;
    const u128 n = first + j;
    const unsigned r6 = r6_;
    // The candidate filter.
    if (base6 ? (r6 != 1 && r6 != 5) : (r10_ % 2 == 0 || r10_ == 5)) {
      ++tally.tested;
      ++tally.composites;
      if (writeComposites) compositeRow(r6, false);
      continue;
    }
    const double nDouble = static_cast<double>(n);
    // A number the sieve decides needs no count of its own: the count of
    // every covered number is at least 2 where the block's least is (it
    // is the text's constant value, or at least the decimal order, 6).
    const std::uint8_t f = flags_[j];
    const bool sieved = lastBaseMin >= 2 && ((f & kRejected) || (!(f & kHasFactor) && n < provesUpTo_));
    const std::uint32_t lastBase = perNumberBases && !sieved ? c_.lastBase(nDouble) : lastBaseMin;
    if (!fermat(n, f, lastBase)) {
      ++tally.tested;
      ++tally.composites;
      if (writeComposites) compositeRow(r6, true);
      continue;
    }
    const std::size_t rowStart = at;
    {
      char* p = writePrefix(room(kRoom + 2), primePrefix_);
      if (base6) {
        *p++ = static_cast<char>('0' + r6);
        *p++ = ';';
      }
      at = static_cast<std::size_t>(p - out.data());
    }
    bool handOver = false;
    if (logB) {
      const std::optional<double> bound = c_.logBound(nDouble);
      if (!bound || *bound >= kMostLogBBound) {
        handOver = true;
      } else {
        // The divisors 3, 5, .. up to the bound (below kMostLogBBound, so
        // its floor is exact): the odd k with k <= floor(bound).
        const double loopBound = *bound;
        const std::size_t divisors =
            loopBound >= 3 ? (static_cast<std::size_t>(loopBound) - 3) / 2 + 1 : 0;
        logResidues(n, divisors);
        if (writePrimes || c_.settings.root) {
          char* p = room(8 * divisors + 1);
          for (std::size_t i = 0; i < divisors; ++i) {
            const std::uint32_t r = residues_[i];
            std::memcpy(p, texts.text[r].data(), 8);
            p += texts.size[r];
            if (r == 0) {  // a pseudoprime: its report needs the per-number engine
              handOver = true;
              break;
            }
          }
          at = static_cast<std::size_t>(p - out.data());
        } else {
          // A row no one writes: only whether a residue is 0.
          const std::uint32_t* r = residues_.data();
          handOver = std::find(r, r + divisors, 0u) != r + divisors;
        }
      }
    }
    if (!handOver && c_.settings.root) {
      handOver = !rootResidues(n, nDouble, flags_[j], out, at, rowStart + primePrefix_.size);
    }
    if (handOver) {
      at = rowStart;
      out.resize(at);
      if (!perNumber.scanOne(Number::FromParts(false, n, 0))) {
        next_ = n;  // the rows end before n
        blockAt_ = blockSize_ = 0;
        if (end != nullptr) *end = out.size();
        return false;
      }
      at = out.size();
      continue;
    }
    if (writePrimes) {
      std::memcpy(room(kRowEnd.size()), kRowEnd.data(), kRowEnd.size());
      at += kRowEnd.size();
    } else {
      at = rowStart;
    }
    ++tally.tested;
    ++tally.primes;
  }
  finishRows();
  blockAt_ = size;
  return true;
}

}  // namespace

std::unique_ptr<BlockScan> BatchEngine::scan(const Number& first, const Number& last) const {
  return std::make_unique<Scan>(*compiled_, first.coefficient(), last.coefficient());
}

// ---------------------------------------------------------------------------
// Single numbers

namespace {

/// A single number is divided by the odd primes below this before its
/// Fermat test: every possible base is among them.
constexpr std::uint32_t kTrialLimit = kLeastSieveLimit;

/// A number below 2^90 is split at bit 45 for its divisions: n = high 2^45
/// + low, and high (2^45 mod p) + low, below 2^56 for p below 2^10, is a
/// word with n's residue.
constexpr int kSplitBit = 45;
static_assert(kTrialLimit <= 1 << 10);

struct TrialPrime {
  std::uint64_t shift;      ///< 2^45 mod p
  std::uint64_t inverse;    ///< p^-1 modulo 2^64
  std::uint64_t multiples;  ///< (2^64 - 1) / p: x * inverse is at most this for a multiple x of p
  std::uint32_t p;
  Divisor byOrd;            ///< ord_p(2) with its reciprocal
};

const std::vector<TrialPrime>& TrialPrimes() {
  static const std::vector<TrialPrime> table = [] {
    std::vector<TrialPrime> out;
    for (const SmallPrime& sp : MakeSmallPrimes(kTrialLimit)) {
      if (sp.p == 2) continue;
      std::uint64_t inverse = sp.p;  // Newton's iteration doubles the correct low bits
      for (int i = 0; i < 6; ++i) inverse *= 2 - sp.p * inverse;
      out.push_back({(std::uint64_t{1} << kSplitBit) % sp.p, inverse, ~std::uint64_t{0} / sp.p,
                     sp.p, sp.byOrd});
    }
    return out;
  }();
  return table;
}

/// 10^0 .. 10^28.
const std::array<u128, 29>& PowersOfTen() {
  static const std::array<u128, 29> powers = [] {
    std::array<u128, 29> out{};
    u128 p = 1;
    for (u128& v : out) {
      v = p;
      p *= 10;
    }
    return out;
  }();
  return powers;
}

/// The decimal order of n (covered) as the stages compute it from its
/// double, floor(log(n) / log(10)), for n of `digits` digits: digits - 1,
/// but within a millionth of a power of ten, where the quotient of the two
/// logarithms may fall on either side of a whole number (NearPowerOfTen).
double DecimalOrder(u128 n, std::size_t digits) {
  const std::array<u128, 29>& powers = PowersOfTen();
  const u128 margin = (n >> 19) + 2;  // more than a millionth of n
  if (digits >= powers.size() || n - powers[digits - 1] <= margin || powers[digits] - n <= margin) {
    return std::floor(std::log(static_cast<double>(n)) / std::log(10.0));
  }
  return static_cast<double>(digits - 1);
}

/// Whether n (odd and covered) may pass the Fermat test of the bases up to
/// lastBase (at least 2) by its divisors below kTrialLimit: false where one
/// of them is a base, or where n - 1 is no multiple of the order of 2
/// modulo it (2^n = 2 (mod n) would need 2^(n-1) = 1 modulo that prime).
bool NoDivisorRejects(u128 n, std::uint32_t lastBase) {
  const auto high = static_cast<std::uint64_t>(n >> kSplitBit);
  const auto low = static_cast<std::uint64_t>(n) & ((std::uint64_t{1} << kSplitBit) - 1);
  for (const TrialPrime& t : TrialPrimes()) {
    if ((high * t.shift + low) * t.inverse > t.multiples) continue;  // p does not divide n
    if (t.p <= lastBase || t.byOrd.mod(n - 1) != 0) return false;
  }
  return true;
}

/// 2a mod n for a < n < 2^127, without a branch: whether 2a reaches n
/// follows no pattern a processor could predict.
inline u128 DoubleMod(u128 a, u128 n) {
  const u128 s = a << 1;
  const u128 t = s - n;  // wraps to 2^127 or more exactly when s < n
  const u128 keep = 0 - (t >> 127);
  return (s & keep) | (t & ~keep);
}

/// (t + m n) / R (R = 2^128) for the words t0, t1, t2 of a product t below
/// n R, n odd and below 2^90 (its words n0, n1; negInverse = -n^-1 mod 2^64):
/// two steps, each clearing the lowest word with m n0 = -t0.
[[gnu::always_inline]] inline u128 Reduce90(std::uint64_t t0, std::uint64_t t1, std::uint64_t t2, std::uint64_t n0,
                     std::uint64_t n1, std::uint64_t negInverse) {
  std::uint64_t m = t0 * negInverse;
  u128 p = u128{m} * n0 + t0;
  p = u128{m} * n1 + t1 + static_cast<std::uint64_t>(p >> 64);  // below 2^91
  t1 = static_cast<std::uint64_t>(p);
  t2 += static_cast<std::uint64_t>(p >> 64);
  m = t1 * negInverse;
  p = u128{m} * n0 + t1;
  return u128{m} * n1 + t2 + static_cast<std::uint64_t>(p >> 64);
}

/// The chain of 2^e mod n in Montgomery form (R = 2^128) for one odd n
/// below 2^90: n by its words, -n^-1 mod 2^64, and the value r, kept below
/// 4n and not brought below n until the end.
struct Base2Chain {
  std::uint64_t n0, n1, negInverse;
  std::uint64_t r0, r1;

  explicit Base2Chain(u128 n)
      : n0(static_cast<std::uint64_t>(n)),
        n1(static_cast<std::uint64_t>(n >> 64)),
        negInverse(0 - bignum::words::InverseMod64(static_cast<std::uint64_t>(n))) {
    const u128 one = (0 - n) % n;  // R mod n: 1 in Montgomery form
    r0 = static_cast<std::uint64_t>(one);
    r1 = static_cast<std::uint64_t>(one >> 64);
  }

  /// r = r^2 R^-1, doubled where `twice` is all ones (it is 0 or all ones).
  /// The square is reduced word by word as the 128-bit word ring does, with
  /// what the top words allow: r below 4n < 2^92 has r1^2 and the top word
  /// of the square in one word, no sum carries past two, and (4n)^2 is
  /// below n R, so (t + m n) / R stays below 16 n^2 / R + n < 2n. The
  /// doubling is a shift, below 4n again, without a reduction.
  void step(std::uint64_t twice) {
    // r^2 = r0^2 + 2 r0 r1 2^64 + r1^2 2^128, in the words t0, t1, t2.
    u128 p = u128{r0} * r0;
    const auto t0 = static_cast<std::uint64_t>(p);
    p = (p >> 64) + ((u128{r0} * r1) << 1);  // below 2^94
    const std::uint64_t t1 = static_cast<std::uint64_t>(p);
    const std::uint64_t t2 = static_cast<std::uint64_t>(p >> 64) + r1 * r1;  // below 2^57
    p = Reduce90(t0, t1, t2, n0, n1, negInverse);
    const auto low = static_cast<std::uint64_t>(p);
    const auto high = static_cast<std::uint64_t>(p >> 64);
    r1 = high + (high & twice) + ((low & twice) >> 63);
    r0 = low + (low & twice);
  }

  /// 2^e = 2 (mod n) for the e whose bits the steps took.
  [[nodiscard]] bool isTwo() const {
    const u128 n = u128{n1} << 64 | n0;
    const u128 r = (u128{r1} << 64 | r0) % n;
    const u128 one = (0 - n) % n;
    return r == DoubleMod(one, n);
  }
};

/// The bit `bit` of n as a mask: all ones where it is set.
inline std::uint64_t BitMask(const Base2Chain& c, int bit) {
  const std::uint64_t word = bit >= 64 ? c.n1 : c.n0;
  return 0 - ((word >> (bit & 63)) & 1);
}

/// The top bit of n (not 0).
inline int TopBit(u128 n) {
  const auto high = static_cast<std::uint64_t>(n >> 64);
  return high != 0 ? 127 - std::countl_zero(high)
                   : 63 - std::countl_zero(static_cast<std::uint64_t>(n));
}

/// 2^n = 2 (mod n) for one odd covered n.
bool Base2Passes(u128 n) {
  Base2Chain c(n);
  for (int bit = TopBit(n); bit >= 0; --bit) c.step(BitMask(c, bit));
  return c.isTwo();
}

/// The same for two, in lock-step, so that the processor overlaps their
/// chains. Both start at 1 from the longer number's top bit: the shorter
/// one's chain squares 1 until its own top bit sets 2, so the numbers need
/// not be of one length.
void Base2PassesTwo(u128 na, u128 nb, bool* pass) {
  Base2Chain a(na), b(nb);
  int bit = TopBit(na | nb);
  for (; bit >= 64; --bit) {
    a.step(0 - ((a.n1 >> (bit - 64)) & 1));
    b.step(0 - ((b.n1 >> (bit - 64)) & 1));
  }
  for (; bit >= 0; --bit) {
    a.step(0 - ((a.n0 >> bit) & 1));
    b.step(0 - ((b.n0 >> bit) & 1));
  }
  pass[0] = a.isTwo();
  pass[1] = b.isTwo();
}

/// Montgomery products (R = 2^128) modulo an odd n below 2^90, its values
/// kept below 2n and not brought below n until they are compared: (2n)^2
/// is below n R, so (t + m n) / R stays below 4 n^2 / R + n < 2n. With the
/// top words below 2^27, a1 b1 and the top word of a product fit one word,
/// and no sum carries past two.
struct Ring90 {
  std::uint64_t n0, n1, negInverse;

  explicit Ring90(u128 n)
      : n0(static_cast<std::uint64_t>(n)),
        n1(static_cast<std::uint64_t>(n >> 64)),
        negInverse(0 - bignum::words::InverseMod64(static_cast<std::uint64_t>(n))) {}

  [[nodiscard]] u128 modulus() const { return u128{n1} << 64 | n0; }

  /// a b R^-1, below 2n, for a and b below 2n.
  [[nodiscard]] u128 mul(u128 a, u128 b) const {
    const auto a0 = static_cast<std::uint64_t>(a), a1 = static_cast<std::uint64_t>(a >> 64);
    const auto b0 = static_cast<std::uint64_t>(b), b1 = static_cast<std::uint64_t>(b >> 64);
    // a b = a0 b0 + (a0 b1 + a1 b0) 2^64 + a1 b1 2^128, in the words t0, t1, t2.
    u128 p = u128{a0} * b0;
    const auto t0 = static_cast<std::uint64_t>(p);
    p = (p >> 64) + u128{a0} * b1 + u128{a1} * b0;  // below 2^93
    const std::uint64_t t1 = static_cast<std::uint64_t>(p);
    const std::uint64_t t2 = static_cast<std::uint64_t>(p >> 64) + a1 * b1;  // below 2^55
    return Reduce90(t0, t1, t2, n0, n1, negInverse);
  }
};

/// p^n = p (mod n) for kLanes odd prime bases p below n, in lock-step, for
/// odd n from 2^64 to 2^90 (LanesPass on the ring of Ring90).
template <std::size_t kLanes>
bool LanesPass90(const Ring90& ring, u128 n, const std::uint32_t* bases) {
  const u128 one = (0 - n) % n;  // R mod n
  u128 x[kLanes], r[kLanes];
  for (std::size_t i = 0; i < kLanes; ++i) {
    x[i] = (one * bases[i]) % n;  // below 2^100
    r[i] = x[i];
  }
  const auto high = static_cast<std::uint64_t>(n >> 64);
  for (int bit = 126 - std::countl_zero(high); bit >= 0; --bit) {
    for (std::size_t i = 0; i < kLanes; ++i) r[i] = ring.mul(r[i], r[i]);
    if ((n >> bit) & 1) {
      for (std::size_t i = 0; i < kLanes; ++i) r[i] = ring.mul(r[i], x[i]);
    }
  }
  bool pass = true;
  for (std::size_t i = 0; i < kLanes; ++i) pass = pass && (r[i] >= n ? r[i] - n : r[i]) == x[i];
  return pass;
}

/// AllPass for a single number: n from 2^64 to 2^90 on Ring90, eight bases
/// at a time; a smaller n as AllPass takes it.
bool SingleAllPass(u128 n, const std::uint32_t* bases, std::size_t count) {
  if ((n >> 64) == 0) return AllPass(n, bases, count);
  const Ring90 ring(n);
  std::size_t at = 0;
  for (; at + 8 <= count; at += 8) {
    if (!LanesPass90<8>(ring, n, bases + at)) return false;
  }
  switch (count - at) {
    case 7:
      return LanesPass90<7>(ring, n, bases + at);
    case 6:
      return LanesPass90<6>(ring, n, bases + at);
    case 5:
      return LanesPass90<5>(ring, n, bases + at);
    case 4:
      return LanesPass90<4>(ring, n, bases + at);
    case 3:
      return LanesPass90<3>(ring, n, bases + at);
    case 2:
      return LanesPass90<2>(ring, n, bases + at);
    case 1:
      return LanesPass90<1>(ring, n, bases + at);
    default:
      return true;
  }
}

/// 2^45 mod k for the odd divisors k of OddReciprocals (kSplitBit).
const std::vector<std::uint64_t>& OddPowersOf2To45() {
  static const std::vector<std::uint64_t> table = [] {
    std::vector<std::uint64_t> out;
    for (const Reciprocal& k : OddReciprocals()) out.push_back((std::uint64_t{1} << kSplitBit) % k.k);
    return out;
  }();
  return table;
}

/// n mod 6 for n below 2^90.
unsigned Mod6(u128 n) {
  static const Reciprocal six{~std::uint64_t{0} / 6, 6, (~std::uint64_t{0} % 6 + 1) % 6};
  // 2^45 = 2 (mod 6).
  const auto high = static_cast<std::uint64_t>(n >> kSplitBit);
  const auto low = static_cast<std::uint64_t>(n) & ((std::uint64_t{1} << kSplitBit) - 1);
  return static_cast<unsigned>(ModSmall(2 * high + low, six));
}

}  // namespace

NumberTest::NumberTest(std::unique_ptr<BatchEngine::Compiled> compiled)
    : compiled_(std::move(compiled)) {}
NumberTest::~NumberTest() = default;

std::unique_ptr<NumberTest> NumberTest::Make(const ScanSettings& settings) {
  auto c = CompileOptions(settings, true);
  if (!c) return nullptr;
  TrialPrimes();
  PrimeBases();
  OddPowersOf2To45();
  return std::make_unique<NumberTest>(std::move(c));
}

void NumberTest::testAll(std::span<Item> items) {
  const BatchEngine::Compiled& c = *compiled_;
  static_assert(kLastCovered <= u128{1} << (2 * kSplitBit));
  lastBases_.resize(items.size());
  base2_.clear();
  // The verdicts the divisors below kTrialLimit give; Prime for now stands
  // for every verdict but a rejection.
  for (std::size_t i = 0; i < items.size(); ++i) {
    Item& item = items[i];
    const u128 n = item.n;
    const std::uint32_t lastBase =
        c.settings.fermat
            ? c.lastBaseAtOrder(DecimalOrder(n, item.text.size()))
            : 1;
    lastBases_[i] = lastBase;
    item.verdict = SingleVerdict::Prime;  // no base rejects it so far
    if (lastBase < 2) continue;
    if ((n & 1) == 0 || !NoDivisorRejects(n, lastBase)) {
      item.verdict = SingleVerdict::Composite;  // base 2 divides it, or see above
    } else {
      base2_.push_back(i);
    }
  }
  // Base 2, two numbers at a time: more lanes spill the registers of
  // their chains.
  for (std::size_t at = 0; at < base2_.size(); at += 2) {
    bool pass[2] = {true, true};
    if (at + 1 < base2_.size()) {
      Base2PassesTwo(items[base2_[at]].n, items[base2_[at + 1]].n, pass);
    } else {
      pass[0] = Base2Passes(items[base2_[at]].n);
    }
    for (std::size_t j = 0; j < 2 && at + j < base2_.size(); ++j) {
      if (!pass[j]) items[base2_[at + j]].verdict = SingleVerdict::Composite;
    }
  }
  // The other prime bases, and the residues.
  const std::vector<std::uint32_t>& bases = PrimeBases();
  for (std::size_t i = 0; i < items.size(); ++i) {
    Item& item = items[i];
    if (item.verdict == SingleVerdict::Composite) continue;
    std::size_t count = 1;
    while (count < bases.size() && bases[count] <= lastBases_[i]) ++count;
    if (lastBases_[i] >= 3 && !SingleAllPass(item.n, bases.data() + 1, count - 1)) {
      item.verdict = SingleVerdict::Composite;
      continue;
    }
    if (item.row != nullptr || c.settings.root) {
      // The row is made also where no one wants it when the Root window is
      // on: its cap on stored text decides which residues are taken.
      std::string& out = item.row != nullptr ? *item.row : scratch_;
      out.clear();
      appendRowStart(item, out);
      item.verdict = residues(item, out, true);
    } else {
      item.verdict = residues(item, scratch_, false);
    }
  }
}

void NumberTest::appendRowStart(const Item& item, std::string& out) const {
  char start[kRowStartRoom];
  out.append(start, static_cast<std::size_t>(writeRowStart(item, start) - start));
}

char* NumberTest::writeRowStart(const Item& item, char* out) const {
  // The text of a covered number has at most 28 digits (2^90 has 28).
  const std::size_t size = std::min<std::size_t>(item.text.size(), kRowStartRoom - 9);
  std::memcpy(out, item.text.data(), size);
  out += size;
  std::memcpy(out, "   :   ", 7);
  out += 7;
  if (compiled_->settings.base6) {
    *out++ = static_cast<char>('0' + Mod6(item.n));
    *out++ = ';';
  }
  return out;
}

SingleVerdict NumberTest::residues(const Item& item, std::string& out, bool rowWanted) {
  const BatchEngine::Compiled& c = *compiled_;
  const u128 n = item.n;
  if (!c.settings.logB && !c.settings.root) return SingleVerdict::Prime;
  const double nDouble = static_cast<double>(n);
  if (c.settings.logB) {
    const std::optional<double> bound = c.logBound(nDouble);
    if (!bound || *bound >= kMostLogBBound) return SingleVerdict::PerNumber;
    const double loopBound = *bound;
    const std::size_t divisors =
        loopBound >= 3 ? (static_cast<std::size_t>(loopBound) - 3) / 2 + 1 : 0;
    const std::vector<Reciprocal>& reciprocals = OddReciprocals();
    const std::vector<std::uint64_t>& shifts = OddPowersOf2To45();
    const ResidueTexts& texts = Texts();
    // n = high 2^45 + low with both below 2^45: high (2^45 mod k) + low is
    // below 2^59 and has n's residue, one remainder of a word. The
    // residues first, then their texts: the place of each text depends on
    // the one before, and the remainders need not wait for it.
    const auto high = static_cast<std::uint64_t>(n >> kSplitBit);
    const auto low = static_cast<std::uint64_t>(n) & ((std::uint64_t{1} << kSplitBit) - 1);
    std::uint32_t* residues = residues_.data();
    bool zero = false;
    for (std::size_t i = 0; i < divisors; ++i) {
      const auto r = static_cast<std::uint32_t>(ModSmall(high * shifts[i] + low, reciprocals[i]));
      residues[i] = r;
      zero |= r == 0;
    }
    if (zero) return SingleVerdict::PerNumber;  // a pseudoprime: its report
    if (rowWanted) {
      const std::size_t at = out.size();
      out.resize(at + 8 * divisors);
      char* p = out.data() + at;
      for (std::size_t i = 0; i < divisors; ++i) {
        std::memcpy(p, texts.text[residues[i]].data(), 8);
        p += texts.size[residues[i]];
      }
      out.resize(static_cast<std::size_t>(p - out.data()));
    }
  }
  if (c.settings.root) {
    const std::size_t residueStart = item.text.size() + 7;
    std::size_t at = out.size();
    const bool finished = RootResidues(c, n, nDouble, false, out, at, residueStart);
    out.resize(at);
    if (!finished) return SingleVerdict::PerNumber;
  }
  return SingleVerdict::Prime;
}

}  // namespace batch
