// SPDX-License-Identifier: GPL-3.0-or-later
// Number: the exact decimal.
//
// Whole operands of the same scale (the scan's curN + 1, curN <= endN, the
// products and differences of a remainder) take fast paths on the 128-bit
// coefficient. Everything else goes through an exact wide intermediate (Wide,
// 256 bits: a 96 x 96-bit product, or a coefficient aligned to scale 28) and
// one rounding step, Narrow(), that drops decimal digits half to even until
// the value fits 96 bits and scale 28.

#include "platform/Number.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/PowersOfTen.h"
#include "platform/RunError.h"

namespace platform {

namespace {

using U128 = unsigned __int128;
using Coefficient = Number::Coefficient;

constexpr U128 kMax = Number::kMaxCoefficient;
constexpr int kMaxScale = Number::kMaxScale;

/// kMax / 10^k, so that "c * 10^k still fits" is one comparison.
constexpr std::array<U128, 30> kMaxOverPow10 = [] {
  std::array<U128, 30> p{};
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = kMax / kPow10[i];
  return p;
}();

/// Number of decimal digits of v (0 for 0).
int DigitCount(U128 v) {
  // The bit length puts the digit count within one of the answer.
  const auto hi = static_cast<std::uint64_t>(v >> 64);
  const auto lo = static_cast<std::uint64_t>(v);
  const int bits = hi != 0 ? 128 - std::countl_zero(hi) : 64 - std::countl_zero(lo);
  int digits = (bits * 1233) >> 12;  // floor(bits * log10(2)), at most one too small
  if (digits < 39 && v >= kPow10[static_cast<std::size_t>(digits)]) ++digits;
  return digits;
}

/// An unsigned 256-bit integer: w[0] is the least significant 64-bit word.
struct Wide {
  std::array<std::uint64_t, 4> w{};

  Wide() = default;
  explicit Wide(U128 v) : w{static_cast<std::uint64_t>(v), static_cast<std::uint64_t>(v >> 64), 0, 0} {}

  [[nodiscard]] bool isZero() const { return (w[0] | w[1] | w[2] | w[3]) == 0; }
  [[nodiscard]] bool fits128() const { return (w[2] | w[3]) == 0; }
  [[nodiscard]] U128 low128() const { return (U128{w[1]} << 64) | w[0]; }
  [[nodiscard]] bool exceedsMax() const { return !fits128() || low128() > kMax; }

  /// this * m + add; the caller guarantees that the result fits 256 bits.
  void mulAdd(std::uint64_t m, std::uint64_t add = 0) {
    U128 carry = add;
    for (auto& word : w) {
      const U128 t = U128{word} * m + carry;
      word = static_cast<std::uint64_t>(t);
      carry = t >> 64;
    }
  }

  /// Divides by d (nonzero) and returns the remainder.
  std::uint64_t divmod(std::uint64_t d) {
    U128 rem = 0;
    for (int i = 3; i >= 0; --i) {
      const U128 cur = (rem << 64) | w[static_cast<std::size_t>(i)];
      w[static_cast<std::size_t>(i)] = static_cast<std::uint64_t>(cur / d);
      rem = cur % d;
    }
    return static_cast<std::uint64_t>(rem);
  }

  void mulPow10(int k) {
    while (k > 0) {
      const int step = k < 19 ? k : 19;
      mulAdd(static_cast<std::uint64_t>(kPow10[static_cast<std::size_t>(step)]));
      k -= step;
    }
  }

  void add(const Wide& b) {
    U128 carry = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const U128 t = U128{w[i]} + b.w[i] + carry;
      w[i] = static_cast<std::uint64_t>(t);
      carry = t >> 64;
    }
  }

  /// this - b; the caller guarantees this >= b.
  void sub(const Wide& b) {
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const std::uint64_t x = w[i];
      const std::uint64_t t = x - b.w[i] - borrow;
      borrow = (x < b.w[i] || (x == b.w[i] && borrow != 0)) ? 1 : 0;
      w[i] = t;
    }
  }

  friend std::strong_ordering operator<=>(const Wide& a, const Wide& b) {
    for (int i = 3; i >= 0; --i) {
      const auto k = static_cast<std::size_t>(i);
      if (a.w[k] != b.w[k]) return a.w[k] <=> b.w[k];
    }
    return std::strong_ordering::equal;
  }
};

/// The exact 192-bit product of two coefficients.
Wide Multiply(U128 a, U128 b) {
  const auto a0 = static_cast<std::uint64_t>(a), a1 = static_cast<std::uint64_t>(a >> 64);
  const auto b0 = static_cast<std::uint64_t>(b), b1 = static_cast<std::uint64_t>(b >> 64);
  Wide r;
  const U128 p00 = U128{a0} * b0;
  const U128 p01 = U128{a0} * b1;
  const U128 p10 = U128{a1} * b0;
  const U128 p11 = U128{a1} * b1;
  r.w[0] = static_cast<std::uint64_t>(p00);
  U128 mid = (p00 >> 64) + static_cast<std::uint64_t>(p01) + static_cast<std::uint64_t>(p10);
  r.w[1] = static_cast<std::uint64_t>(mid);
  U128 high = (mid >> 64) + (p01 >> 64) + (p10 >> 64) + p11;
  r.w[2] = static_cast<std::uint64_t>(high);
  r.w[3] = static_cast<std::uint64_t>(high >> 64);
  return r;
}

/// 5^0 .. 5^27, every power of five below 2^64.
constexpr std::array<std::uint64_t, 28> kPow5 = [] {
  std::array<std::uint64_t, 28> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 5;
  return p;
}();

/// Number of significant bits of v (0 for 0).
int BitLength(U128 v) {
  const auto hi = static_cast<std::uint64_t>(v >> 64);
  const auto lo = static_cast<std::uint64_t>(v);
  return hi != 0 ? 128 - std::countl_zero(hi) : 64 - std::countl_zero(lo);
}

/// The double nearest to c / 10^scale (c nonzero, scale 1 .. 28), rounded
/// half to even as the value's decimal text would read.
///
/// c / 10^scale = (c * 2^up / 5^scale) * 2^-(up + scale). With c shifted up
/// to 128 bits, the quotient by 5^scale (one division up to 5^27, two for
/// 5^28) keeps at least 62 bits; its leading 64 bits, with the lowest one
/// set when anything below them or the remainder is nonzero, have the
/// rounding bit and a sticky bit below the double's 53 bits, so converting
/// them rounds as the exact quotient would. Scaling by a power of two is
/// exact in the range of a Number.
double ScaledToDouble(U128 c, int scale) {
  const int up = 128 - BitLength(c);
  U128 x = c << up;
  bool inexact = false;
  for (int left = scale; left > 0;) {
    const int step = left < 27 ? left : 27;
    const U128 divisor = kPow5[static_cast<std::size_t>(step)];
    const U128 q = x / divisor;
    inexact = inexact || x - q * divisor != 0;
    x = q;
    left -= step;
  }
  const int bits = BitLength(x);
  const int drop = bits > 64 ? bits - 64 : 0;
  auto leading = static_cast<std::uint64_t>(x >> drop);
  inexact = inexact || (drop > 0 && (x & ((U128{1} << drop) - 1)) != 0);
  if (inexact) leading |= 1;
  return std::ldexp(static_cast<double>(leading), drop - up - scale);
}

[[noreturn]] void ThrowOverflow() { throw RunError(ErrorKind::Overflow); }

Number Make(bool negative, U128 coefficient, int scale) {
  return Number::FromParts(negative, coefficient, scale);
}

/// Builds a Number from an exact magnitude m / 10^scale (scale 0 or more; it
/// may exceed 28). Drops digits half to even until the coefficient fits 96
/// bits and the scale 28; a whole part that does not fit raises Overflow.
Number Narrow(bool negative, Wide m, int scale) {
  std::uint64_t lastDigit = 0;  // the most significant dropped digit
  bool rest = false;            // any nonzero digit below lastDigit
  bool droppedAny = false;
  while (scale > kMaxScale || m.exceedsMax()) {
    if (scale == 0) ThrowOverflow();
    rest = rest || lastDigit != 0;
    if (m.isZero()) {
      // Everything left lies below the last place: the value rounds to 0.
      lastDigit = 0;
      scale = kMaxScale;
      break;
    }
    lastDigit = m.divmod(10);
    --scale;
    droppedAny = true;
  }
  const bool odd = (m.w[0] & 1) != 0;
  if (droppedAny && (lastDigit > 5 || (lastDigit == 5 && (rest || odd)))) {
    m.add(Wide(U128{1}));
    if (m.exceedsMax()) {
      // Rounded up to 2^96: one more digit must go. It is a 6, so round up.
      if (scale == 0) ThrowOverflow();
      m.divmod(10);
      --scale;
      m.add(Wide(U128{1}));
    }
  }
  return Make(negative, m.low128(), scale);
}

/// The magnitude of a Number aligned to a larger scale, exactly.
Wide Aligned(U128 coefficient, int by) {
  Wide w(coefficient);
  if (by > 0) {
    if (by <= 29 && coefficient <= kMaxOverPow10[static_cast<std::size_t>(by)])
      return Wide(coefficient * kPow10[static_cast<std::size_t>(by)]);
    w.mulPow10(by);
  }
  return w;
}

/// Signed sum of two magnitudes of the same scale.
Number AddMagnitudes(bool negA, Wide a, bool negB, Wide b, int scale) {
  if (negA == negB) {
    a.add(b);
    return Narrow(negA, a, scale);
  }
  if (a >= b) {
    a.sub(b);
    return Narrow(negA, a, scale);
  }
  b.sub(a);
  return Narrow(negB, b, scale);
}

Number Sum(const Number& a, bool negA, const Number& b, bool negB) {
  const U128 ca = a.coefficient(), cb = b.coefficient();
  const int sa = a.scale(), sb = b.scale();
  if (sa == sb) {
    // Fast path: the same scale (whole numbers, most of all) needs no aligning.
    if (negA == negB) {
      const U128 s = ca + cb;  // below 2^97
      if (s <= kMax) return Make(negA, s, sa);
      return Narrow(negA, Wide(s), sa);
    }
    if (ca >= cb) return Make(negA, ca - cb, sa);
    return Make(negB, cb - ca, sa);
  }
  if (sa < sb) return AddMagnitudes(negA, Aligned(ca, sb - sa), negB, Wide(cb), sb);
  return AddMagnitudes(negA, Wide(ca), negB, Aligned(cb, sa - sb), sa);
}

}  // namespace

Number Number::FromParts(bool negative, Coefficient coefficient, int scale) {
  if (coefficient > kMax || scale < 0 || scale > kMaxScale) ThrowOverflow();
  Number n;
  n.coefficient_ = coefficient;
  n.scale_ = static_cast<std::uint8_t>(scale);
  n.negative_ = negative && coefficient != 0;
  return n;
}

Number Number::FromDouble(double value) {
  if (!std::isfinite(value)) ThrowOverflow();
  const bool negative = std::signbit(value);
  const double magnitude = std::fabs(value);
  if (magnitude < 1e15) {
    // Whole values below 10^15 have at most 15 digits: they convert exactly.
    const auto whole = static_cast<std::uint64_t>(magnitude);
    if (static_cast<double>(whole) == magnitude) return Make(negative, whole, 0);
  } else {
    // From 10^15 up every double is whole; keep its first 15 digits.
    if (magnitude >= 79228162514264337593543950336.0) ThrowOverflow();  // 2^96
    const auto exact = static_cast<U128>(magnitude);
    const int drop = DigitCount(exact) - 15;
    const U128 unit = kPow10[static_cast<std::size_t>(drop)];
    U128 kept = exact / unit;
    if (exact % unit >= unit / 2) ++kept;  // half away from zero
    const U128 rounded = kept * unit;
    if (rounded > kMax) ThrowOverflow();
    return Make(negative, rounded, 0);
  }
  // A fraction: the exact decimal expansion of any double above 10^-29 has
  // fewer than 200 significant digits, so this prints it without rounding.
  if (magnitude < 1e-29) return Number();
  char buf[256];
  const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 200);
  // buf: d.ddd...de-XX
  const char* e = static_cast<const char*>(std::memchr(buf, 'e', static_cast<std::size_t>(res.ptr - buf)));
  int exponent = 0;
  std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), res.ptr, exponent);
  // Significant digits in order, without the point.
  char digits[202];
  int count = 0;
  for (const char* p = buf; p < e; ++p)
    if (*p != '.') digits[count++] = *p;
  // Keep 15 significant digits, and no more than scale 28 allows.
  int keep = 15;
  if (kMaxScale + exponent + 1 < keep) keep = kMaxScale + exponent + 1;
  if (keep < 0) return Number();
  U128 c = 0;
  for (int i = 0; i < keep; ++i) c = c * 10 + static_cast<unsigned>(digits[i] - '0');
  if (digits[keep] >= '5') ++c;  // half away from zero on the exact value
  int scale = keep - 1 - exponent;
  if (scale < 0) {
    c *= kPow10[static_cast<std::size_t>(-scale)];
    scale = 0;
  }
  while (scale > 0 && c % 10 == 0) {
    c /= 10;
    --scale;
  }
  return Make(negative, c, scale);
}

bool Number::isWhole() const {
  return scale_ == 0 || coefficient_ % kPow10[scale_] == 0;
}

double Number::toDouble() const {
  const double sign = isNegative() ? -1.0 : 1.0;
  if (scale_ == 0) return sign * static_cast<double>(coefficient_);
  if (coefficient_ < (U128{1} << 53) && scale_ <= 22) {
    // Both operands are exact doubles: one correctly rounded division.
    return sign * (static_cast<double>(coefficient_) / static_cast<double>(kPow10[scale_]));
  }
  return sign * ScaledToDouble(coefficient_, scale_);
}

std::string Number::toText() const {
  std::string text;
  appendText(text);
  return text;
}

void Number::appendText(std::string& out) const {
  // Up to 29 digits, a point, a sign.
  char buf[40];
  char* end = buf + sizeof buf;
  char* p = end;
  U128 c = coefficient_;
  int scale = scale_;
  while (scale > 0 && c % 10 == 0) {
    c /= 10;
    --scale;
  }
  if (c == 0) {
    out.push_back('0');
    return;
  }
  auto writeChunk = [&p](std::uint64_t chunk, int minDigits) {
    int n = 0;
    while (chunk != 0 || n < minDigits) {
      *--p = static_cast<char>('0' + chunk % 10);
      chunk /= 10;
      ++n;
    }
  };
  if (scale == 0) {
    // Whole: at most two 19-digit chunks of machine-word arithmetic.
    constexpr std::uint64_t kChunk = 10000000000000000000ull;
    if (c >> 64 == 0) {
      writeChunk(static_cast<std::uint64_t>(c), 1);
    } else {
      const U128 high = c / kChunk;
      writeChunk(static_cast<std::uint64_t>(c % kChunk), 19);
      writeChunk(static_cast<std::uint64_t>(high), 1);
    }
  } else {
    int written = 0;
    while (c != 0 || written <= scale) {
      if (written == scale) *--p = '.';
      *--p = static_cast<char>('0' + static_cast<unsigned>(c % 10));
      c /= 10;
      ++written;
    }
  }
  if (isNegative()) *--p = '-';
  out.append(p, end);
}

Number Number::operator-() const {
  Number n = *this;
  n.negative_ = !negative_ && coefficient_ != 0;
  return n;
}

Number operator+(const Number& a, const Number& b) {
  return Sum(a, a.isNegative(), b, b.isNegative());
}

Number operator-(const Number& a, const Number& b) {
  return Sum(a, a.isNegative(), b, !b.isNegative() && !b.isZero());
}

Number operator*(const Number& a, const Number& b) {
  const bool negative = a.isNegative() != b.isNegative();
  const U128 ca = a.coefficient(), cb = b.coefficient();
  const int scale = a.scale() + b.scale();
  if ((ca >> 64) == 0 || (cb >> 64) == 0) {
    // Fast path: a 64-bit factor (a trial divisor, a step) times a 96-bit one
    // is a 64 x 64-bit product plus a 32 x 64-bit product shifted by a word.
    const U128 wide = (ca >> 64) == 0 ? cb : ca;
    const auto word = static_cast<std::uint64_t>((ca >> 64) == 0 ? ca : cb);
    const U128 low = U128{static_cast<std::uint64_t>(wide)} * word;
    const U128 high = (wide >> 64) * word;  // below 2^96
    if ((high >> 32) == 0) {
      const U128 p = (high << 64) + low;
      if (p >= low && p <= kMax && scale <= kMaxScale) return Make(negative, p, scale);
      if (scale == 0) ThrowOverflow();
    }
  }
  return Narrow(negative, Multiply(ca, cb), scale);
}

Number operator/(const Number& a, const Number& b) {
  const U128 ca = a.coefficient(), cb = b.coefficient();
  if (cb == 0) throw RunError(ErrorKind::DivisionByZero);
  const bool negative = a.isNegative() != b.isNegative();
  // Long division in chunks of up to nine digits: the remainder stays below
  // the divisor (< 2^96), so remainder * 10^9 fits 128 bits.
  U128 q = ca / cb;
  U128 r = ca - q * cb;
  int scale = a.scale() - b.scale();
  while (scale < 0 || (r != 0 && scale < kMaxScale)) {
    if (r == 0) {
      // Exact, but the point still lies to the right of the quotient.
      const int k = -scale;
      if (k > 28 || q > kMaxOverPow10[static_cast<std::size_t>(k)]) ThrowOverflow();
      q *= kPow10[static_cast<std::size_t>(k)];
      scale = 0;
      break;
    }
    int c = kMaxScale - scale;
    if (c > 9) c = 9;
    U128 next = 0, nextR = 0;
    for (; c > 0; --c) {
      if (q > kMaxOverPow10[static_cast<std::size_t>(c)]) continue;
      const U128 scaled = r * kPow10[static_cast<std::size_t>(c)];
      const U128 digits = scaled / cb;
      next = q * kPow10[static_cast<std::size_t>(c)] + digits;
      if (next <= kMax) {
        nextR = scaled - digits * cb;
        break;
      }
    }
    if (c == 0) {
      if (scale < 0) ThrowOverflow();
      break;
    }
    q = next;
    r = nextR;
    scale += c;
  }
  if (r != 0) {
    // Round half to even on the rest of the quotient, r / cb.
    const U128 twice = r * 2;
    if (twice > cb || (twice == cb && (q & 1) != 0)) {
      ++q;
      if (q > kMax) return Narrow(negative, Wide(q), scale);
    }
    return Make(negative, q, scale);
  }
  // Exact: the smallest scale that holds the value.
  while (scale > 0 && q % 10 == 0) {
    q /= 10;
    --scale;
  }
  return Make(negative, q, scale);
}

bool operator==(const Number& a, const Number& b) {
  return (a <=> b) == std::strong_ordering::equal;
}

std::strong_ordering operator<=>(const Number& a, const Number& b) {
  const bool negA = a.isNegative(), negB = b.isNegative();
  if (negA != negB) return negA ? std::strong_ordering::less : std::strong_ordering::greater;
  std::strong_ordering magnitude = std::strong_ordering::equal;
  if (a.scale() == b.scale()) {
    magnitude = a.coefficient() <=> b.coefficient();
  } else if (a.scale() < b.scale()) {
    magnitude = Aligned(a.coefficient(), b.scale() - a.scale()) <=> Wide(b.coefficient());
  } else {
    magnitude = Wide(a.coefficient()) <=> Aligned(b.coefficient(), a.scale() - b.scale());
  }
  if (!negA) return magnitude;
  return 0 <=> magnitude;
}

Number Floor(const Number& value) {
  if (value.scale() == 0) return value;
  const U128 unit = kPow10[static_cast<std::size_t>(value.scale())];
  U128 whole = value.coefficient() / unit;
  if (value.isNegative() && whole * unit != value.coefficient()) ++whole;
  return Number::FromParts(value.isNegative(), whole, 0);
}

}  // namespace platform
