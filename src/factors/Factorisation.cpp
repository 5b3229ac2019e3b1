#include "factors/Factorisation.h"

#include <pari/pari.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>

#include "bignum/WordRings.h"
#include "factors/WideWords.h"
#include "platform/RunError.h"

// The quadratic sieve of the library's factor(): exported by libpari and
// declared only in its private header.
extern "C" GEN mpqs(GEN N);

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
// libpari: a context of its own on every thread that calls it. The library
// keeps its state in thread-local storage; the thread that ran pari_init
// must prepare the stack of every other thread (pari_thread_alloc), after
// which each thread works on its own with no lock. So one home thread
// starts the library the first time any thread needs it and prepares a
// context for each calling thread once; the calls themselves run on the
// caller's thread.

/// Room for PARI's work on each thread: a factorisation of a 96-bit number
/// needs well under a megabyte (the stack is reserved, not touched); the
/// prime table goes up to the limit.
constexpr std::size_t kPariStack = std::size_t{8} << 20;
constexpr ulong kPariPrimeLimit = 1u << 16;

/// The thread that ran pari_init: it prepares the contexts of the others.
class PariHome {
 public:
  /// Runs `work` on the home thread and waits for it; starts the thread and
  /// the library on the first call.
  void run(const std::function<void()>& work) {
    std::unique_lock lock(mutex_);
    if (!started_) start();
    callerTurn_.wait(lock, [&] { return job_ == nullptr; });
    job_ = &work;
    done_ = false;
    wake_.notify_all();
    callerTurn_.wait(lock, [&] { return done_; });
    job_ = nullptr;
    callerTurn_.notify_all();
  }

  static PariHome& instance() {
    static PariHome* home = new PariHome;  // lives to the end of the process
    return *home;
  }

 private:
  void start() {
    // The thread takes no signals: Ctrl+C stays with the program's threads.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    std::thread([this] { loop(); }).detach();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    started_ = true;
  }

  void loop() {
    // No signal handlers, no error exits, no GMP memory hooks: the program
    // keeps its own Ctrl+C handling and allocation.
    pari_init_opts(kPariStack, kPariPrimeLimit, INIT_DFTm | INIT_noINTGMPm);
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return job_ != nullptr && !done_; });
      (*job_)();
      done_ = true;
      callerTurn_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;        ///< the home thread waits for a job
  std::condition_variable callerTurn_;  ///< callers wait for their result or their turn
  const std::function<void()>* job_ = nullptr;
  bool done_ = false;
  bool started_ = false;
};

/// The library's context on the calling thread, from its first call to the
/// thread's end.
class PariContext {
 public:
  PariContext() {
    PariHome::instance().run([this] { pari_thread_alloc(&thread_, kPariStack, nullptr); });
    (void)pari_thread_start(&thread_);
  }
  ~PariContext() {
    pari_thread_close();
    pari_thread_free(&thread_);
  }
  PariContext(const PariContext&) = delete;
  PariContext& operator=(const PariContext&) = delete;

  /// Makes sure the calling thread has its context.
  static void enter() { thread_local PariContext context; }

 private:
  pari_thread thread_{};
};

GEN ToPari(Magnitude n) { return uutoi(static_cast<ulong>(n >> 64), static_cast<ulong>(n)); }

/// A non-negative PARI integer below 2^128.
Magnitude FromPari(GEN value) {
  Magnitude result = 0;
  for (long i = lgefint(value) - 3; i >= 0; --i) {
    result = (result << 64) | static_cast<ulong>(*int_W(value, i));
  }
  return result;
}

/// Room for every distinct prime of a number below 2^96 (at most 21).
constexpr int kMaxPrimes = 32;

/// A library call's answer in plain storage: the code between the error
/// catch's setjmp and longjmp owns nothing with a destructor.
struct RawAnswer {
  Magnitude primes[kMaxPrimes];
  long exponents[kMaxPrimes];
  int count;
  int isPrime;
  bool failed;
  char message[200];
};

void RecordFailure(RawAnswer& out) {
  out.failed = true;
  char* text = pari_err2str(pari_err_last());
  std::snprintf(out.message, sizeof out.message, "%s", text);
  pari_free(text);
}

void RawFactorise(Magnitude n, RawAnswer& out) {
  const pari_sp top = avma;
  pari_CATCH(CATCH_ALL) { RecordFailure(out); }
  pari_TRY {
    GEN table = Z_factor(ToPari(n));
    GEN primes = gel(table, 1);
    GEN exponents = gel(table, 2);
    const long rows = lg(primes) - 1;
    for (long i = 1; i <= rows && out.count < kMaxPrimes; ++i) {
      out.primes[out.count] = FromPari(gel(primes, i));
      out.exponents[out.count] = itos(gel(exponents, i));
      ++out.count;
    }
  }
  pari_ENDCATCH;
  set_avma(top);
}

/// The library's quadratic sieve on its own, without the rho and
/// elliptic-curve rounds that factor() runs first (the engine has run its
/// own): the factors it splits n into, not all of them prime, with their
/// exponents; none when it gives up.
void RawSieve(Magnitude n, RawAnswer& out) {
  const pari_sp top = avma;
  pari_CATCH(CATCH_ALL) { RecordFailure(out); }
  pari_TRY {
    GEN found = mpqs(ToPari(n));
    if (found != nullptr && typ(found) == t_INT) {
      out.primes[0] = FromPari(found);
      out.exponents[0] = 1;
      out.count = 1;
    } else if (found != nullptr && typ(found) == t_VEC) {
      // Triples of factor, exponent and a class the engine does not use.
      const long entries = lg(found) - 1;
      for (long i = 1; i + 1 <= entries && out.count < kMaxPrimes; i += 3) {
        out.primes[out.count] = FromPari(gel(found, i));
        out.exponents[out.count] = itos(gel(found, i + 1));
        ++out.count;
      }
    }
  }
  pari_ENDCATCH;
  set_avma(top);
}

/// The library's primality proof.
void RawIsPrime(Magnitude n, RawAnswer& out) {
  const pari_sp top = avma;
  pari_CATCH(CATCH_ALL) { RecordFailure(out); }
  pari_TRY { out.isPrime = isprime(ToPari(n)) ? 1 : 0; }
  pari_ENDCATCH;
  set_avma(top);
}

RawAnswer AskPari(void (*call)(Magnitude, RawAnswer&), Magnitude n) {
  PariContext::enter();
  RawAnswer answer{};
  call(n, answer);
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
  PariContext::enter();
  RawAnswer sieved{};
  RawSieve(n, sieved);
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
  const RawAnswer raw = AskPari(RawFactorise, n);
  std::vector<PrimePower> result;
  result.reserve(static_cast<std::size_t>(raw.count));
  for (int i = 0; i < raw.count; ++i) {
    result.push_back({raw.primes[i], static_cast<int>(raw.exponents[i])});
  }
  return result;
}

bool LibraryIsPrime(Magnitude n) { return AskPari(RawIsPrime, n).isPrime == 1; }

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
