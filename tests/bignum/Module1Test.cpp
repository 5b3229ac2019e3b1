// SPDX-License-Identifier: GPL-3.0-or-later
// Module1: the byte routines, ModPowHex on known values, ModPowHex against an
// independent 128-bit oracle and against the byte loop, and the yield count.

#include "bignum/Module1.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "platform/RunError.h"
#include "reliability/Oracle.h"
#include "support/FakePlatform.h"
#include "support/BytePath.h"

namespace {

using bignum::Bytes;
using u64 = std::uint64_t;
using u128 = unsigned __int128;

std::mt19937_64 SeededEngine() {
  return std::mt19937_64(static_cast<u64>(::testing::UnitTest::GetInstance()->random_seed()));
}

std::string Hex(u128 v) { return reliability::ToHexText(v); }

/// The oracle's power on machine words (m < 2^64).
u64 PowMod(u64 b, u64 e, u64 m) { return static_cast<u64>(reliability::PowMod(b, e, m)); }

using testsupport::BytePath;

/// A random value of exactly `bits` bits (bits <= 128).
u128 RandomBits(std::mt19937_64& rng, int bits) {
  u128 v = (u128{rng()} << 64) | rng();
  if (bits < 128) v &= (u128{1} << bits) - 1;
  return v | (u128{1} << (bits - 1));
}

TEST(ModPowHex, KnownValues) {
  struct Case {
    const char* name;
    const char* base;
    const char* exponent;
    const char* modulus;
    const char* expected;
  };
  const Case cases[] = {
      {"fermat 2^11 mod 11", "2", "B", "B", "2"},
      {"padded texts", "00000002", "00000007", "00000007", "2"},
      {"3^16 mod 17", "3", "10", "11", "1"},
      {"exponent zero", "2", "0", "7", "1"},
      {"zero result is one digit", "2", "4", "8", "0"},
      {"lower case in, upper out", "ff", "3", "FFFF", "3FC"},
      {"top byte FF", "2", "FFFFFFFB", "FFFFFFFB", "2"},
      {"341 passes base 2", "2", "155", "155", "2"},
      {"561 carmichael base 5", "5", "231", "231", "5"},
      {"561 base 3, exponent 560", "3", "230", "231", "177"},
      {"empty exponent", "5", "", "7", "1"},
      {"base zero", "0", "5", "7", "0"},
      // 2^64 - 59 and 2^89 - 1 are prime; 2^127 - 1 is prime.
      {"odd modulus just below 2^64", "3", "FFFFFFFFFFFFFFC5", "FFFFFFFFFFFFFFC5", "3"},
      {"odd modulus 2^89 - 1", "7", "1FFFFFFFFFFFFFFFFFFFFFF", "1FFFFFFFFFFFFFFFFFFFFFF", "7"},
      {"odd modulus 2^127 - 1", "2", "7FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
       "7FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "2"},
      // 2^128 - 159 is prime: the largest word modulus, top byte FF.
      {"odd modulus near 2^128", "2", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFF61",
       "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFF61", "2"},
      // 3^(2^64) mod 2^65: 3^(2^k) = 1 + 2^(k+2) mod 2^(k+3) pattern, k = 62.
      {"even modulus over 64 bits", "3", "4000000000000000", "20000000000000000",
       "10000000000000001"},
      {"modulus over 128 bits", "2", "100000000000000000000000000000000",
       "100000000000000000000000000000001", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::FakePlatform platform;
    EXPECT_EQ(bignum::ModPowHex(c.base, c.exponent, c.modulus, platform), c.expected);
  }
}

TEST(ModPowHex, RejectsNonHexCharacterNamingIt) {
  struct Case {
    const char* base;
    const char* exponent;
    const char* modulus;
    const char* named;
  };
  const Case cases[] = {
      {"1G", "3", "7", "'G'"},
      {"2", "-3", "7", "'-'"},
      {"2", "3", "7 ", "' '"},
      {"2", "3", "\xC3\xA9", "byte 0xC3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    testsupport::FakePlatform platform;
    try {
      (void)bignum::ModPowHex(c.base, c.exponent, c.modulus, platform);
      ADD_FAILURE() << "no error";
    } catch (const platform::RunError& e) {
      EXPECT_EQ(e.kind(), platform::ErrorKind::InvalidArgument);
      EXPECT_NE(e.description().find(c.named), std::string::npos) << e.description();
    }
    EXPECT_EQ(platform.yields, 0u);
  }
}

TEST(ModPowHex, LengthBeyond4095BytesOverflows) {
  // 8188 digits make 4094 pairs plus the headroom byte: the last length
  // whose loop count 8 * L fits 16 bits.
  testsupport::FakePlatform platform;
  EXPECT_EQ(bignum::ModPowHex("2", std::string(8188, '0'), "7", platform), "1");
  EXPECT_EQ(bignum::ModPowHex("2", std::string(8187, '0') + "3", "7", platform), "1");
  try {
    (void)bignum::ModPowHex("2", std::string(8189, '0'), "7", platform);
    ADD_FAILURE() << "no error";
  } catch (const platform::RunError& e) {
    EXPECT_EQ(e.kind(), platform::ErrorKind::Overflow);
  }
  const Bytes big(4096, 0);
  EXPECT_THROW((void)bignum::ModPowBytes(big, big, big, 4096, platform), platform::RunError);
  EXPECT_THROW((void)bignum::ModMulBytes(big, big, big, 4096), platform::RunError);
}

// Moduli below 2^64 against the 128-bit oracle, as the scan writes them
// (eight-digit padded texts for small values) and bare.
TEST(ModPowHex, MatchesOracleBelow2To64) {
  auto rng = SeededEngine();
  testsupport::FakePlatform platform;
  for (int i = 0; i < 4000; ++i) {
    int bits = 2 + static_cast<int>(rng() % 63);  // 2..64
    if (i % 8 == 0) bits = 8 * (1 + static_cast<int>(rng() % 8));
    u64 m = static_cast<u64>(RandomBits(rng, bits));
    if (i % 8 == 0) m |= u64{0xFF} << (bits - 8);  // top byte FF
    if (i % 8 == 1) m &= ~u64{1};                  // even
    if (m < 2) m = 2;
    const u64 b = rng() % m;
    u64 e = m;
    if (i % 5 == 1) e = rng();
    if (i % 11 == 0) e = i % 2;  // exponents 0 and 1
    std::string bt = Hex(b), et = Hex(e), mt = Hex(m);
    if (i % 3 == 0 && mt.size() < 8) {
      bt.insert(0, 8 - bt.size(), '0');
      mt.insert(0, 8 - mt.size(), '0');
    }
    SCOPED_TRACE(bt + "^" + et + " mod " + mt);
    ASSERT_EQ(bignum::ModPowHex(bt, et, mt, platform), Hex(PowMod(b, e, m)));
  }
}

// The word path against the byte loop: the scan's range (up to 2^92), the
// full two-limb range with odd and even moduli, small bases, and exponents
// longer than a word.
TEST(ModPowHex, WordPathMatchesByteLoop) {
  auto rng = SeededEngine();
  testsupport::FakePlatform platform;
  for (int i = 0; i < 300; ++i) {
    int bits = i < 200 ? 2 + static_cast<int>(rng() % 91) : 64 + static_cast<int>(rng() % 65);
    if (i % 5 == 0) bits = std::max(8, bits / 8 * 8);
    u128 m = RandomBits(rng, bits);
    if (i % 5 == 0) m |= u128{0xFF} << (bits - 8);  // top byte FF
    if (i % 4 == 0) m &= ~u128{1};
    if (m < 2) m = 2;
    u128 b = ((u128{rng()} << 64) | rng()) % m;
    // Small bases (the Fermat test's) multiply as plain integers, up to 2^31.
    if (i % 3 == 1) b = (i % 6 == 1 ? 2 + rng() % 40 : (u128{1} << 31) - (rng() % 2)) % m;
    std::string et = Hex(m);
    if (i % 7 == 0) et = Hex((u128{rng()} << 64) | rng()) + Hex(rng());  // 33..48 digits
    const std::string bt = Hex(b), mt = Hex(m);
    SCOPED_TRACE(bt + "^" + et + " mod " + mt);
    ASSERT_EQ(bignum::ModPowHex(bt, et, mt, platform), BytePath(bt, et, mt, platform));
  }
}

// The word path without yields against the one with them, in each of the
// four rings, with base 2 (the doubling) often, and against the oracle below
// 2^64.
TEST(ModPowWordsAtOnce, SameValuesAsModPowWords) {
  auto rng = SeededEngine();
  testsupport::FakePlatform platform;
  for (int i = 0; i < 4000; ++i) {
    const int bits = i % 2 == 0 ? 2 + static_cast<int>(rng() % 63) : 65 + static_cast<int>(rng() % 64);
    u128 m = RandomBits(rng, bits);
    if (i % 4 == 1) m &= ~u128{1};
    if (i == 0) m = 3;
    if (i == 1) m = ~u128{0};
    if (i == 2) m = ~u64{0};
    if (i == 3) m = (u128{1} << 64) + 1;
    if (m < 2) m = 2;
    u128 b = ((u128{rng()} << 64) | rng()) % m;
    if (i % 3 == 0) b = 2 % m;
    if (i % 9 == 4) b = (rng() % 3) % m;  // 0, 1, 2
    u128 e = m;
    if (i % 5 == 1) e = (u128{rng()} << 64) | rng();
    if (i % 11 == 0) e = static_cast<u128>(i % 2);  // exponents 0 and 1
    SCOPED_TRACE(Hex(b) + "^" + Hex(e) + " mod " + Hex(m));
    const bignum::Word atOnce = bignum::ModPowWordsAtOnce(b, e, m);
    ASSERT_EQ(atOnce, bignum::ModPowWords(b, e, m, platform));
    if ((m >> 64) == 0 && (e >> 64) == 0) {
      ASSERT_EQ(atOnce, PowMod(static_cast<u64>(b), static_cast<u64>(e), static_cast<u64>(m)));
    }
  }
}

TEST(ModPowHex, YieldsOncePerExponentBitAfterTheFirst) {
  struct Case {
    const char* name;
    const char* modulus;
    const char* exponent;
    std::uint64_t yields;
  };
  const Case cases[] = {
      {"exponent 0", "B", "0", 0},
      {"exponent 1", "B", "1", 0},
      {"exponent 2", "B", "2", 1},
      {"leading zeros do not count", "B", "000B", 3},
      {"one limb, odd", "FFFFFFFB", "FFFFFFFB", 31},
      {"one limb, even", "FFFFFFFA", "80000000", 31},
      {"two limbs, odd", "33B2E3C9FD0803CE7FFFFFF", "33B2E3C9FD0803CE7FFFFFF", 89},
      {"two limbs, even", "52B7D2DCC80CD2E4000000", "52B7D2DCC80CD2E4000000", 86},
      {"long exponent", "B", "1000000000000000000000000000000000", 132},
      {"byte loop", "100000000000000000000000000000001", "FF", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::FakePlatform platform;
    (void)bignum::ModPowHex("3", c.exponent, c.modulus, platform);
    EXPECT_EQ(platform.yields, c.yields);
    testsupport::FakePlatform bytePlatform;
    (void)BytePath("3", c.exponent, c.modulus, bytePlatform);
    EXPECT_EQ(bytePlatform.yields, c.yields);
  }
}

TEST(ModPowHex, ErrorRaisedInYieldPropagates) {
  testsupport::FakePlatform platform;
  platform.at(5, [] { throw platform::RunError(platform::ErrorKind::Overflow); });
  EXPECT_THROW((void)bignum::ModPowHex("2", "FFFFFFFB", "FFFFFFFB", platform), platform::RunError);
  EXPECT_EQ(platform.yields, 5u);
}

TEST(HexToBytes, PairsAfterHeadroomByte) {
  struct Case {
    const char* text;
    Bytes expected;
  };
  const Case cases[] = {
      {"ABC", {0x00, 0x0A, 0xBC}},
      {"0D", {0x00, 0x0D}},
      {"", {0x00}},
      {"fF01", {0x00, 0xFF, 0x01}},
      {"7", {0x00, 0x07}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto bytes = bignum::HexToBytes(c.text);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, c.expected);
  }
  for (const char* bad : {"1G", "G1", "12 ", "0x1", "@", "`"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(bignum::HexToBytes(bad).has_value());
  }
}

TEST(FitBytes, PadsInFrontAndNeverShortens) {
  Bytes a{0x0A, 0xBC};
  bignum::FitBytes(a, 4);
  EXPECT_EQ(a, (Bytes{0, 0, 0x0A, 0xBC}));
  bignum::FitBytes(a, 2);
  EXPECT_EQ(a, (Bytes{0, 0, 0x0A, 0xBC}));
}

TEST(ByteArithmetic, CarriesBorrowsAndReduction) {
  // (0x00FF + 0x0001) mod 0x0200: the carry crosses a byte; no reduction.
  Bytes a{0x00, 0x00, 0xFF};
  bignum::ModAddBytes(a, Bytes{0x00, 0x00, 0x01}, Bytes{0x00, 0x02, 0x00}, 3);
  EXPECT_EQ(a, (Bytes{0x00, 0x01, 0x00}));
  // 0x01FF + 0x01FF = 0x03FE, reduced once by 0x0201 to 0x01FD; the
  // comparison is decided at the first differing byte.
  Bytes b{0x00, 0x01, 0xFF};
  bignum::ModAddBytes(b, Bytes{0x00, 0x01, 0xFF}, Bytes{0x00, 0x02, 0x01}, 3);
  EXPECT_EQ(b, (Bytes{0x00, 0x01, 0xFD}));
  // A sum equal to the modulus becomes 0 (the last byte decides >=).
  Bytes c{0x00, 0x01, 0x00};
  bignum::ModAddBytes(c, Bytes{0x00, 0x01, 0x01}, Bytes{0x00, 0x02, 0x01}, 3);
  EXPECT_EQ(c, (Bytes{0x00, 0x00, 0x00}));
  // A borrow that runs through two bytes.
  Bytes d{0x01, 0x00, 0x00};
  bignum::SubtractBytes(d, Bytes{0x00, 0x00, 0x01}, 3);
  EXPECT_EQ(d, (Bytes{0x00, 0xFF, 0xFF}));
  // Halving moves the low bit of each byte into the next.
  Bytes e{0x03, 0x01, 0x00};
  bignum::HalveBytes(e);
  EXPECT_EQ(e, (Bytes{0x01, 0x80, 0x80}));
  // 0xFF * 0xFF mod 0xFFFF = 0xFE01; 0x1234 * 0x5678 mod 0xFFF1.
  EXPECT_EQ(bignum::ModMulBytes(Bytes{0, 0, 0xFF}, Bytes{0, 0, 0xFF}, Bytes{0, 0xFF, 0xFF}, 3),
            (Bytes{0x00, 0xFE, 0x01}));
  EXPECT_EQ(bignum::ModMulBytes(Bytes{0, 0x12, 0x34}, Bytes{0, 0x56, 0x78}, Bytes{0, 0xFF, 0xF1}, 3),
            (Bytes{0x00, 0x5C, 0x9A}));
}

TEST(IsZeroBytes, LooksOnlyAtTheFirstLBytes) {
  const Bytes a{0x00, 0x00, 0x05};
  EXPECT_FALSE(bignum::IsZeroBytes(a, 3));
  EXPECT_TRUE(bignum::IsZeroBytes(a, 2));
  EXPECT_TRUE(bignum::IsZeroBytes(a, 0));
  EXPECT_TRUE(bignum::IsZeroBytes(a, -1));
}

TEST(BytesToHex, TwoUpperCaseDigitsPerByte) {
  EXPECT_EQ(bignum::BytesToHex(Bytes{0x00, 0x0A, 0xBC, 0xFF}), "000ABCFF");
  EXPECT_EQ(bignum::BytesToHex(Bytes{}), "");
}

}  // namespace
