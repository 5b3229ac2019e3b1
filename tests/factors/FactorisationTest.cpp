// SPDX-License-Identifier: GPL-3.0-or-later
#include "factors/Factorisation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "factors/HardCofactors.h"

namespace {

using factors::Factorise;
using factors::IsPrime;
using factors::Magnitude;
using factors::SmallestPrimeFactor;

constexpr Magnitude kTen13 = 10000000000000;

// The machine-word primality test chooses its bases by size; each row is a
// composite that fools the strong test to every base of a smaller set, or a
// prime at a set's edge.
TEST(IsPrime, StrongPseudoprimesAndPrimesAtTheBaseSetEdges) {
  struct Case {
    Magnitude n;
    bool prime;
  };
  const Case cases[] = {
      {0, false},
      {1, false},
      {2, true},
      {53, true},
      {59 * 59, false},
      {3491, true},  // the first prime past the small-prime division
      {2047, false},             // strong pseudoprime to base 2
      {3215031751, false},       // to bases 2, 3, 5, 7
      {4759123141, false},       // to bases 2, 7, 61
      {4759123129, true},
      {1122004669633, false},    // to bases 2, 13, 23, 1662803
      {2152302898747, false},    // to bases 2, 3, 5, 7, 11
      {3474749660383, false},    // to bases 2, 3, 5, 7, 11, 13
      {341550071728321, false},  // to bases 2 .. 17
      {3825123056546413051, false},  // to bases 2 .. 23
      {18446744073709551557u, true},  // the largest prime below 2^64
      {(Magnitude{1} << 64) + 13, true},
      {(Magnitude{1} << 89) - 1, true},  // a Mersenne prime
      {(Magnitude{1} << 96) - 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.n));
    EXPECT_EQ(IsPrime(c.n), c.prime);
    EXPECT_EQ(factors::LibraryIsPrime(c.n), c.prime);
  }
}

// PARI's own answers are the oracle of the machine-word code and of the
// probable-prime cofactors above a word: random numbers of every size up to
// 2^96, products of two primes of half a word (the rho method's hardest
// case), squares and cubes of primes, and small primes times a large one.
TEST(Factorise, AgreesWithTheLibraryAtEverySize) {
  std::mt19937_64 random(::testing::UnitTest::GetInstance()->random_seed());
  auto nextPrime = [](std::uint64_t n) {
    while (!factors::LibraryIsPrime(n)) ++n;
    return n;
  };
  std::vector<Magnitude> values;
  for (int i = 0; i < 2000; ++i) values.push_back(random() >> (random() % 64));
  auto wide = [&] { return (Magnitude{random() >> 32} << 64 | random()) >> (random() % 32); };
  for (int i = 0; i < 300; ++i) values.push_back(wide());
  for (int i = 0; i < 100; ++i) {
    Magnitude p = wide() | 1;
    while (!factors::LibraryIsPrime(p)) p += 2;
    values.push_back(p);
    if (p < (Magnitude{1} << 90)) values.push_back(p * (2 + random() % 60));
  }
  // Squares and cubes above a word, and a square times a prime.
  for (int i = 0; i < 40; ++i) {
    const Magnitude p = nextPrime((random() >> 16) | (std::uint64_t{1} << 40));
    const Magnitude q = nextPrime((random() >> 32) | (std::uint64_t{1} << 23));
    values.push_back(p * p);
    values.push_back(q * q * q);
    values.push_back(q * q * 1000003);
  }
  for (int i = 0; i < 100; ++i) {
    const std::uint64_t p = nextPrime(random() >> 32);
    const std::uint64_t q = nextPrime(random() >> 32);
    values.push_back(Magnitude{p} * q);
    if (p < (1u << 21)) values.push_back(Magnitude{p} * p * p);
    values.push_back(Magnitude{p} * p);
  }
  for (const Magnitude n : values) {
    SCOPED_TRACE(static_cast<std::uint64_t>(n));
    const auto ours = Factorise(n);
    const auto library = factors::LibraryFactorise(n);
    ASSERT_EQ(ours.size(), library.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
      EXPECT_EQ(ours[i].prime, library[i].prime);
      EXPECT_EQ(ours[i].exponent, library[i].exponent);
    }
    EXPECT_EQ(IsPrime(n), factors::LibraryIsPrime(n));
  }
}

// The hard set (two primes of half the size, a small prime beside two,
// three 9-digit primes, powers, Carmichael-shaped products): every path of
// the engine above a word against the library.
TEST(Factorise, HardCofactorsAgreeWithTheLibrary) {
  for (const testsupport::HardCofactor& c : testsupport::kHardCofactors) {
    SCOPED_TRACE(std::string(c.digits) + " " + c.shape);
    Magnitude n = 0;
    for (const char* d = c.digits; *d != '\0'; ++d) n = n * 10 + static_cast<unsigned>(*d - '0');
    const auto ours = Factorise(n);
    const auto library = factors::LibraryFactorise(n);
    ASSERT_EQ(ours.size(), library.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
      EXPECT_EQ(ours[i].prime, library[i].prime);
      EXPECT_EQ(ours[i].exponent, library[i].exponent);
    }
  }
}

TEST(Factorise, IncreasingPrimesWhoseProductIsTheNumber) {
  const Magnitude cases[] = {
      Magnitude{7} * 3000000000013 * 40000000000001,
      kTen13 * kTen13 * 10 + 1,                      // 10^27 + 1: seven primes
      Magnitude{9999999999971} * 9999999999971,      // square of a 13-digit prime
      Magnitude{999999937} * 999999937 * 999999937,  // cube
      Magnitude{1} << 95,
      (Magnitude{1} << 96) - 1,
      Magnitude{2} * 3 * 5 * 7 * 11 * 13 * 17 * 19 * 23 * 29 * 31 * 37 * 41 * 43 * 47 * 53 * 59 *
          61 *
          67 * 71 * 73,
  };
  for (const Magnitude n : cases) {
    SCOPED_TRACE(static_cast<double>(n));
    const auto table = Factorise(n);
    ASSERT_FALSE(table.empty());
    Magnitude product = 1;
    for (std::size_t i = 0; i < table.size(); ++i) {
      EXPECT_TRUE(IsPrime(table[i].prime));
      if (i > 0) {
        EXPECT_LT(table[i - 1].prime, table[i].prime);
      }
      for (int e = 0; e < table[i].exponent; ++e) product *= table[i].prime;
    }
    EXPECT_EQ(product, n);
    EXPECT_EQ(SmallestPrimeFactor(n), table.front().prime);
  }
  EXPECT_TRUE(Factorise(0).empty());
  EXPECT_TRUE(Factorise(1).empty());
}

// Every thread that factors has its own library context: eight threads at
// once, each running the engine and the library on the scan's hard shapes
// above a word (and the library's proof of a prime above 3.3 * 10^24), give
// the answers the library gave on one thread; a second generation of
// threads, after the first has ended and handed its contexts back, too.
TEST(Factorise, EightThreadsAtOnceAgreeWithTheLibrary) {
  const Magnitude cases[] = {
      Magnitude{20000000000021} * 30000000000011,     // two 14-digit primes
      Magnitude{1000003} * 1000000007 * 1000000009,  // three primes near 10^6..10^9
      Magnitude{999999937} * 999999929 * 999999893,  // three 9-digit primes
      Magnitude{9999999999971} * 9999999999971,      // square of a 13-digit prime
      Magnitude{1000003} * 200000000041 * 300000000077,  // small prime, balanced pair
      kTen13 * kTen13 * 10 + 1,
      (Magnitude{1} << 89) - 1,  // a prime
  };
  std::vector<std::vector<factors::PrimePower>> expected;
  for (const Magnitude n : cases) expected.push_back(factors::LibraryFactorise(n));
  constexpr int kThreads = 8;
  for (int generation = 0; generation < 2; ++generation) {
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        int& wrong = mismatches[static_cast<std::size_t>(t)];
        for (int round = 0; round < 3; ++round) {
          for (std::size_t i = 0; i < std::size(cases); ++i) {
            const std::size_t k = (i + static_cast<std::size_t>(t)) % std::size(cases);
            for (const auto& table : {Factorise(cases[k]), factors::LibraryFactorise(cases[k])}) {
              bool same = table.size() == expected[k].size();
              for (std::size_t j = 0; same && j < table.size(); ++j) {
                same = table[j].prime == expected[k][j].prime &&
                       table[j].exponent == expected[k][j].exponent;
              }
              wrong += same ? 0 : 1;
            }
            const bool prime = expected[k].size() == 1 && expected[k][0].exponent == 1;
            wrong += IsPrime(cases[k]) == prime ? 0 : 1;
          }
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
      EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0) << generation << " " << t;
    }
  }
}

}  // namespace
