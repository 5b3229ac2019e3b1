// SPDX-License-Identifier: GPL-3.0-or-later
// Module1: the byte-array routines (the reference arithmetic) and ModPowHex,
// which runs the same exponentiation on machine words whenever the modulus
// fits 128 bits and falls back to the byte loop otherwise.

#include "bignum/Module1.h"

#include <algorithm>
#include <cassert>
#include <string>

#include "bignum/HexDigits.h"
#include "bignum/ModPowWords.h"
#include "platform/Platform.h"
#include "platform/RunError.h"

namespace bignum {

namespace {

/// The largest array length whose loop count 8 * L still fits a 16-bit
/// signed integer.
constexpr int kMaxBytes = 32767 / 8;  // 4095

/// Raises Overflow when 8 * L passes the 16-bit loop counter.
void CheckLength(int L) {
  if (L > kMaxBytes) {
    throw platform::RunError(platform::ErrorKind::Overflow,
                             "Number too long for modular exponentiation: " + std::to_string(L) +
                                 " bytes (at most " + std::to_string(kMaxBytes) + ")");
  }
}

/// "'G'" for a printable character, "byte 0xC3" for anything else.
std::string NameCharacter(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x20 && u < 0x7F) return std::string("'") + c + "'";
  return std::string("byte 0x") + hex::kDigits[u >> 4] + hex::kDigits[u & 15];
}

/// The offending text is quoted up to 40 characters.
[[noreturn]] void ThrowBadDigit(std::string_view text, char c) {
  const std::string quoted =
      text.size() > 40 ? std::string(text.substr(0, 40)) + "..." : std::string(text);
  throw platform::RunError(platform::ErrorKind::InvalidArgument,
                           "Invalid hexadecimal digit " + NameCharacter(c) + " in \"" + quoted +
                               "\"");
}

/// Bytes of a text as HexToBytes makes them: the digit pairs plus the
/// headroom byte.
int ByteLength(std::string_view text) {
  const std::size_t pairs = (text.size() + 1) / 2;
  return pairs >= static_cast<std::size_t>(kMaxBytes) ? kMaxBytes + 1
                                                      : static_cast<int>(pairs) + 1;
}

/// The hexadecimal text of a byte number with its leading zeros dropped,
/// "0" when every byte is zero.
std::string StripLeadingZeros(std::string text) {
  const auto first = text.find_first_not_of('0');
  if (first == std::string::npos) return "0";
  text.erase(0, first);
  return text;
}

}  // namespace

std::string ModPowHex(std::string_view base, std::string_view exponent, std::string_view modulus,
                      platform::Platform& platform) {
  // Every text is checked before any arithmetic, in argument order, as the
  // byte path converts all three first.
  for (std::string_view text : {base, exponent, modulus}) {
    const auto bad = hex::FindNonDigit(text);
    if (bad != std::string_view::npos) ThrowBadDigit(text, text[bad]);
  }
  const int L = std::max({ByteLength(base), ByteLength(exponent), ByteLength(modulus)});
  CheckLength(L);

  if (auto fast = words::TryModPow(base, exponent, modulus, platform)) return *fast;

  // Moduli beyond the word path, and operands outside the preconditions.
  auto b = HexToBytes(base);
  auto e = HexToBytes(exponent);
  auto m = HexToBytes(modulus);
  assert(b && e && m);
  FitBytes(*b, L);
  FitBytes(*e, L);
  FitBytes(*m, L);
  return StripLeadingZeros(BytesToHex(ModPowBytes(*b, *e, *m, L, platform)));
}

std::optional<Bytes> HexToBytes(std::string_view text) {
  const bool odd = text.size() % 2 != 0;
  Bytes out((text.size() + (odd ? 1 : 0)) / 2 + 1, 0);
  // With an odd count the first character is the low nibble of byte 1,
  // as if a "0" stood in front of it.
  std::size_t index = 1;
  bool high = !odd;
  unsigned nibble = 0;
  for (char c : text) {
    const unsigned v = hex::DigitValue(c);
    if (v > 15) return std::nullopt;
    if (high) {
      nibble = v;
    } else {
      out[index++] = static_cast<std::uint8_t>(nibble * 16 + v);
      nibble = 0;
    }
    high = !high;
  }
  return out;
}

void FitBytes(Bytes& a, int L) {
  if (L <= 0 || a.size() >= static_cast<std::size_t>(L)) return;
  a.insert(a.begin(), static_cast<std::size_t>(L) - a.size(), 0);
}

Bytes ModPowBytes(const Bytes& base, const Bytes& exponent, const Bytes& modulus, int L,
                  platform::Platform& platform) {
  CheckLength(L);
  if (L <= 0) return {};
  assert(base.size() >= static_cast<std::size_t>(L));
  assert(exponent.size() >= static_cast<std::size_t>(L));
  assert(modulus.size() >= static_cast<std::size_t>(L));
  Bytes r(static_cast<std::size_t>(L), 0);
  r[static_cast<std::size_t>(L) - 1] = 1;
  Bytes b = base;
  Bytes e = exponent;
  for (int pass = 0; pass < 8 * L; ++pass) {
    if (e[static_cast<std::size_t>(L) - 1] & 1) r = ModMulBytes(r, b, modulus, L);
    HalveBytes(e);
    if (IsZeroBytes(e, L)) break;
    b = ModMulBytes(b, b, modulus, L);
    platform.yield();
  }
  return r;
}

Bytes ModMulBytes(const Bytes& a, const Bytes& b, const Bytes& modulus, int L) {
  CheckLength(L);
  if (L <= 0) return {};
  Bytes p(static_cast<std::size_t>(L), 0);
  Bytes x = a;
  Bytes y = b;
  for (int pass = 0; pass < 8 * L; ++pass) {
    if (x[static_cast<std::size_t>(L) - 1] & 1) ModAddBytes(p, y, modulus, L);
    HalveBytes(x);
    if (IsZeroBytes(x, L)) break;
    ModAddBytes(y, y, modulus, L);
  }
  return p;
}

void ModAddBytes(Bytes& a, const Bytes& b, const Bytes& modulus, int L) {
  if (L <= 0) return;
  unsigned carry = 0;
  for (int i = L - 1; i >= 0; --i) {
    const auto k = static_cast<std::size_t>(i);
    const unsigned s = a[k] + b[k] + carry;
    a[k] = static_cast<std::uint8_t>(s & 0xFF);
    carry = s >> 8;
  }
  // The carry out of byte 0 is dropped: with both summands below the
  // modulus, which is below 256^(L-1), it is always 0. Only operands outside
  // ModPowHex's preconditions (base >= modulus, modulus 0) ever lose one.
  int i = 0;
  while (i < L - 1 && a[static_cast<std::size_t>(i)] == modulus[static_cast<std::size_t>(i)]) ++i;
  if (a[static_cast<std::size_t>(i)] >= modulus[static_cast<std::size_t>(i)]) {
    SubtractBytes(a, modulus, L);
  }
}

void SubtractBytes(Bytes& a, const Bytes& b, int L) {
  int borrow = 0;
  for (int i = L - 1; i >= 0; --i) {
    const auto k = static_cast<std::size_t>(i);
    int d = a[k] - b[k] - borrow;
    if (d < 0) {
      d += 256;
      borrow = 1;
    } else {
      borrow = 0;
    }
    a[k] = static_cast<std::uint8_t>(d);
  }
}

void HalveBytes(Bytes& a) {
  unsigned carry = 0;
  for (auto& byte : a) {
    const unsigned v = carry * 256 + byte;
    byte = static_cast<std::uint8_t>(v / 2);
    carry = v % 2;
  }
}

bool IsZeroBytes(const Bytes& a, int L) {
  const int n = std::min(L, static_cast<int>(a.size()));
  for (int i = n - 1; i >= 0; --i) {
    if (a[static_cast<std::size_t>(i)] != 0) return false;
  }
  return true;
}

std::string BytesToHex(const Bytes& a) {
  std::string out;
  out.reserve(a.size() * 2);
  for (auto byte : a) {
    out += hex::kDigits[byte >> 4];
    out += hex::kDigits[byte & 15];
  }
  return out;
}

}  // namespace bignum
