// SPDX-License-Identifier: GPL-3.0-or-later
#include "factors/Factorisation.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <string>

#include "bignum/WordRings.h"
#include "factors/PariCalls.h"
#include "factors/WideWords.h"
#include "platform/RunError.h"

namespace factors {

namespace {

using platform::ErrorKind;
using platform::RunError;
using Word = std::uint64_t;
using Ring = bignum::words::Montgomery64;

constexpr Magnitude kWordLimit = Magnitude{1} << 64;

[[noreturn]] void LibraryFailed(const std::string& message) {
  throw RunError(ErrorKind::InvalidArgument, "Factorisation failed: " + message);
}

// ---------------------------------------------------------------------------
// Machine words: primality and factorisation below 2^64, own code (faster
// than the library's general routines on what the scan asks for).

/// The primes that a word is first divided by: most composites the scan
/// certifies end here.
constexpr Word kSmallPrimes[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53};

/// The primes below 1000, which every factorisation divides out first.
constexpr auto kPrimesBelow1000 = [] {
  std::array<Word, 168> primes{};
  std::size_t count = 0;
  for (Word n = 2; count < primes.size(); ++n) {
    bool prime = true;
    for (Word d = 2; d * d <= n; ++d) prime = prime && n % d != 0;
    if (prime) primes[count++] = n;
  }
  return primes;
}();
static_assert(kPrimesBelow1000.back() == 997);

/// A Montgomery ring for an odd n with its constants for the strong test:
/// n - 1 = odd * 2^twos.
struct StrongTest {
  Ring ring;
  Word one = ring.one();  ///< 1 (R mod n) in the ring's form
  Word minusOne = ring.n - one;
  Word rSquared = static_cast<Word>(static_cast<unsigned __int128>(one) * one % ring.n);
  int twos = std::countr_zero(ring.n - 1);
  Word odd = (ring.n - 1) >> twos;

  /// Whether a is a witness that n is composite.
  [[nodiscard]] bool isWitness(Word a) const {
    a %= ring.n;
    if (a == 0) return false;
    Word base = ring.mul(a, rSquared);  // a * R mod n
    Word x = one;
    for (Word e = odd; e != 0; e >>= 1) {
      if (e & 1) x = ring.mul(x, base);
      base = ring.mul(base, base);
    }
    if (x == one || x == minusOne) return false;
    for (int i = 1; i < twos; ++i) {
      x = ring.mul(x, x);
      if (x == minusOne) return false;
    }
    return true;
  }
};

/// Bases of the strong test that no composite below `limit` passes, for
/// growing limits (Jaeschke; Sinclair's seven bases for every word).
struct BaseSet {
  Word limit;
  int count;
  Word bases[7];
};
constexpr BaseSet kBaseSets[] = {
    {4759123141ull, 3, {2, 7, 61}},
    {1122004669633ull, 4, {2, 13, 23, 1662803}},
    {3474749660383ull, 6, {2, 3, 5, 7, 11, 13}},
    {~0ull, 7, {2, 325, 9375, 28178, 450775, 9780504, 1795265022}},
};

/// Primality of a word: division by the small primes, then the strong
/// probable-prime test to a set of bases that no composite of n's size
/// passes.
bool IsPrimeWord(Word n) {
  for (const Word p : kSmallPrimes) {
    if (n % p == 0) return n == p;
  }
  if (n < 59 * 59) return n >= 2;
  const StrongTest test{Ring{n}};
  for (const BaseSet& set : kBaseSets) {
    if (n >= set.limit) continue;
    for (int i = 0; i < set.count; ++i) {
      if (test.isWitness(set.bases[i])) return false;
    }
    break;
  }
  return true;
}

/// A proper divisor of the odd composite n > 3481 that is not a prime power
/// of a small prime: Pollard's rho method with Brent's cycle search, the
/// differences multiplied together in batches before each gcd.
Word RhoDivisor(Word n) {
  const Ring ring{n};
  constexpr int kBatch = 128;
  for (Word c = 1;; ++c) {
    // x -> x^2 / R + c mod n: a polynomial map like x^2 + c, one
    // Montgomery product per step.
    const Word cm = c;
    auto step = [&](Word x) {
      const Word y = ring.mul(x, x) + cm;  // both below n: the sum wraps at most once
      return y >= n || y < cm ? y - n : y;
    };
    Word y = 2;
    Word x = y;
    Word saved = y;
    Word product = ring.one();
    Word g = 1;
    for (Word length = 1; g == 1; length <<= 1) {
      x = y;
      for (Word i = 0; i < length; ++i) y = step(y);
      for (Word k = 0; k < length && g == 1; k += kBatch) {
        saved = y;
        const Word steps = std::min<Word>(kBatch, length - k);
        for (Word i = 0; i < steps; ++i) {
          y = step(y);
          product = ring.mul(product, x > y ? x - y : y - x);
        }
        g = std::gcd(product, n);
      }
    }
    if (g == n) {
      // The batch overshot: walk its steps one at a time.
      y = saved;
      do {
        y = step(y);
        g = std::gcd(x > y ? x - y : y - x, n);
      } while (g == 1);
    }
    if (g != n) return g;
    // A cycle that closes modulo every factor at once: another constant.
  }
}

/// Appends the prime factors of n (with repetition, in no order).
void FactorWord(Word n, std::vector<Word>& primes) {
  for (const Word p : kPrimesBelow1000) {
    if (p * p > n) break;
    while (n % p == 0) {
      primes.push_back(p);
      n /= p;
    }
  }
  if (n == 1) return;
  if (IsPrimeWord(n)) {
    primes.push_back(n);
    return;
  }
  const Word d = RhoDivisor(n);
  FactorWord(d, primes);
  FactorWord(n / d, primes);
}

// ---------------------------------------------------------------------------
// libpari, in a module of its own (factors/PariCalls.h): loaded the first
// time a number needs it, so that a run that never does maps neither
// libpari nor GMP.

/// The folder of the object this code was linked into (the program, its
/// window module, a test), with a trailing slash; empty when unknown.
std::string OwnFolder() {
  Dl_info info{};
  link_map* map = nullptr;
  std::string path;
  if (dladdr1(reinterpret_cast<void*>(&OwnFolder), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) != 0 &&
      map != nullptr && map->l_name != nullptr && map->l_name[0] != '\0') {
    path = map->l_name;
  } else {
    // The program itself, which the loader names by no path.
    std::string exe(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", exe.data(), exe.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= exe.size()) return {};
    exe.resize(static_cast<std::size_t>(length));
    path = exe;
  }
  return path.substr(0, path.rfind('/') + 1);
}

/// The module's calls. It sits in the program's private library folder:
/// beside the window module, CORVANIC_PRIVATE_DIR from the installed
/// program, and lib/corvanictest in the build tree (from the program, or
/// from the test and benchmark folders one level down).
const PariCalls& LoadPari() {
  const std::string folder = OwnFolder();
  std::string why = std::string("no ") + kPariModule + " in the program's library folder";
  for (const char* place : {"", CORVANIC_PRIVATE_DIR "/", "lib/corvanictest/", "../lib/corvanictest/"}) {
    const std::string path = folder + place + kPariModule;
    if (access(path.c_str(), F_OK) != 0) continue;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* entry = module != nullptr ? dlsym(module, kPariCallsEntry) : nullptr;
    if (entry != nullptr) return *reinterpret_cast<PariCallsEntry>(entry)();
    const char* error = dlerror();
    why = error != nullptr ? std::string(error) : path + ": no " + kPariCallsEntry;
    break;
  }
  LibraryFailed("cannot load libpari: " + why);
}

const PariCalls& Pari() {
  static const PariCalls& calls = LoadPari();
  return calls;
}

RawAnswer AskPari(void (*PariCalls::*call)(Magnitude, RawAnswer&), Magnitude n) {
  const PariCalls& pari = Pari();
  RawAnswer answer{};
  (pari.*call)(n, answer);
  if (answer.failed) LibraryFailed(answer.message);
  return answer;
}

/// The whole k-th root of n when n is a perfect k-th power, else 0.
Magnitude ExactRoot(Magnitude n, int k) {
  auto power = [k](Magnitude r) {
    Magnitude p = 1;
    for (int i = 0; i < k; ++i) p *= r;
    return p;
  };
  const double root = std::pow(static_cast<double>(n), 1.0 / k);
  const auto guess = static_cast<Magnitude>(std::llround(root));
  for (Magnitude r = guess > 0 ? guess - 1 : 0; r <= guess + 1; ++r) {
    if (r > 0 && power(r) == n) return r;
  }
  return 0;
}

/// Steps of the rho walk above a word before the sieve takes over, by the
/// size of the number: from 2^80 up, prime factors up to 2^20 turn up
/// within them, nearly all up to 2^22, and the walk costs a tenth of what
/// the sieve costs a 27-digit number with none (a 20-bit prime left to the
/// sieve makes it cost half as much again); below 2^80, where the sieve is
/// twice as fast, half as many steps find nearly all factors up to 2^20.
int WideRhoSteps(Magnitude n) { return n >= (Magnitude{1} << 80) ? 8192 : 4096; }

/// Appends the prime factors of n > 1 with their exponents times `times`,
/// unsorted, a prime perhaps more than once. A probable prime is a prime
/// (as to the library's factor()); a square or cube goes through its root;
/// a short rho walk takes out a small factor; what remains goes to the
/// library's sieve, and to its factor() should the sieve give up.
void FactorWide(Magnitude n, int times, std::vector<PrimePower>& out) {
  if (n < kWordLimit) {
    std::vector<Word> primes;
    FactorWord(static_cast<Word>(n), primes);
    for (const Word p : primes) out.push_back({p, times});
    return;
  }
  // Every part is odd (2 is divided out first); the two-word routines
  // need an odd modulus.
  assert(n % 2 == 1);
  if (wide::IsProbablePrime(n)) {
    out.push_back({n, times});
    return;
  }
  // The sieve needs a number that is no perfect power; above 2^64 and free
  // of the primes below 1000, only squares, cubes and fifth and seventh
  // powers can be.
  for (const int k : {2, 3, 5, 7}) {
    if (const Magnitude root = ExactRoot(n, k); root != 0) {
      FactorWide(root, times * k, out);
      return;
    }
  }
  if (const Magnitude d = wide::RhoDivisor(n, WideRhoSteps(n)); d != 0) {
    FactorWide(d, times, out);
    FactorWide(n / d, times, out);
    return;
  }
  RawAnswer sieved{};
  Pari().sieve(n, sieved);
  Magnitude product = 1;
  bool whole = !sieved.failed && sieved.count > 0;
  for (int i = 0; whole && i < sieved.count; ++i) {
    const Magnitude f = sieved.primes[i];
    whole = f > 1 && f < n && sieved.exponents[i] >= 1;
    for (long e = 0; whole && e < sieved.exponents[i]; ++e) {
      whole = product <= n / f;
      product *= f;
    }
  }
  if (whole && sieved.count == 1 && n % product == 0) {
    // One factor: its cofactor is the other.
    FactorWide(product, times, out);
    FactorWide(n / product, times, out);
    return;
  }
  if (whole && product == n) {
    for (int i = 0; i < sieved.count; ++i) {
      FactorWide(sieved.primes[i], times * static_cast<int>(sieved.exponents[i]), out);
    }
    return;
  }
  for (const PrimePower& power : LibraryFactorise(n)) {
    out.push_back({power.prime, power.exponent * times});
  }
}

}  // namespace

std::vector<PrimePower> LibraryFactorise(Magnitude n) {
  if (n < 2) return {};
  const RawAnswer raw = AskPari(&PariCalls::factorise, n);
  std::vector<PrimePower> result;
  result.reserve(static_cast<std::size_t>(raw.count));
  for (int i = 0; i < raw.count; ++i) {
    result.push_back({raw.primes[i], static_cast<int>(raw.exponents[i])});
  }
  return result;
}

bool LibraryIsPrime(Magnitude n) { return AskPari(&PariCalls::isPrime, n).isPrime == 1; }

std::vector<PrimePower> Factorise(Magnitude n) {
  if (n < 2) return {};
  std::vector<PrimePower> found;
  if (n < kWordLimit) {
    std::vector<Word> primes;
    FactorWord(static_cast<Word>(n), primes);
    for (const Word p : primes) found.push_back({p, 1});
  } else {
    // Above a word the primes below 1000 come out first: what is left often
    // fits a word.
    for (const Word p : kPrimesBelow1000) {
      int exponent = 0;
      while (n % p == 0) {
        n /= p;
        ++exponent;
      }
      if (exponent > 0) found.push_back({p, exponent});
    }
    if (n > 1) FactorWide(n, 1, found);
  }
  // In increasing order, each prime once.
  std::sort(found.begin(), found.end(),
            [](const PrimePower& a, const PrimePower& b) { return a.prime < b.prime; });
  std::vector<PrimePower> result;
  for (const PrimePower& power : found) {
    if (!result.empty() && result.back().prime == power.prime) {
      result.back().exponent += power.exponent;
    } else {
      result.push_back(power);
    }
  }
  return result;
}

bool IsPrime(Magnitude n) {
  if (n < kWordLimit) return IsPrimeWord(static_cast<Word>(n));
  if (n % 2 == 0) return false;
  if (n < wide::kThirteenBaseLimit) return wide::IsPrimeBelowThirteenBaseLimit(n);
  // Composites fail the quick test; a number that passes it gets the
  // library's proof.
  return wide::IsProbablePrime(n) && LibraryIsPrime(n);
}

Magnitude SmallestPrimeFactor(Magnitude n) {
  if (n < 2) throw RunError(ErrorKind::InvalidArgument);
  if (IsPrime(n)) return n;
  return Factorise(n).front().prime;
}

}  // namespace factors
