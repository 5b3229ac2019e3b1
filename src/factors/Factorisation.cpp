#include "factors/Factorisation.h"

#include <pari/pari.h>

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "platform/RunError.h"

namespace factors {

namespace {

using platform::ErrorKind;
using platform::RunError;

/// Room for PARI's work on the numbers that reach it: a factorisation of a
/// 96-bit number needs a few kilobytes; the prime table goes up to this.
constexpr std::size_t kPariStack = std::size_t{8} << 20;
constexpr ulong kPariPrimeLimit = 1u << 16;

std::once_flag pariStarted;
std::thread::id pariMainThread;

/// PARI's stack for a thread other than the one that started the library,
/// set up on the thread's first call and released when the thread ends.
struct PariThreadStack {
  pari_thread data{};
  PariThreadStack() {
    pari_thread_alloc(&data, kPariStack, nullptr);
    (void)pari_thread_start(&data);
  }
  ~PariThreadStack() {
    pari_thread_close();
    pari_thread_free(&data);
  }
  PariThreadStack(const PariThreadStack&) = delete;
  PariThreadStack& operator=(const PariThreadStack&) = delete;
};

/// Starts PARI once per process without its signal handlers, its error
/// exits or its GMP memory hooks (the program keeps its own Ctrl+C handling
/// and allocation), and gives the calling thread a stack.
void EnsurePari() {
  std::call_once(pariStarted, [] {
    pari_init_opts(kPariStack, kPariPrimeLimit, INIT_DFTm | INIT_noINTGMPm);
    pariMainThread = std::this_thread::get_id();
  });
  if (std::this_thread::get_id() != pariMainThread) {
    thread_local PariThreadStack stack;
  }
}

GEN ToPari(Magnitude n) {
  return uutoi(static_cast<ulong>(n >> 64), static_cast<ulong>(n));
}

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

/// The factorisation as PARI gives it, in plain storage: the code between
/// the error catch's setjmp and longjmp must own nothing with a destructor.
struct RawFactors {
  Magnitude primes[kMaxPrimes];
  long exponents[kMaxPrimes];
  int count;
  bool failed;
  char message[200];
};

void RawFactorise(Magnitude n, RawFactors& out) {
  out.count = 0;
  out.failed = false;
  const pari_sp top = avma;
  pari_CATCH(CATCH_ALL) {
    out.failed = true;
    GEN error = pari_err_last();
    char* text = pari_err2str(error);
    std::snprintf(out.message, sizeof out.message, "%s", text);
    pari_free(text);
  }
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

/// PARI's proven primality test; -1 when the library failed.
int RawIsPrime(Magnitude n, char (&message)[200]) {
  volatile int result = -1;  // set between setjmp and a possible longjmp
  const pari_sp top = avma;
  pari_CATCH(CATCH_ALL) {
    char* text = pari_err2str(pari_err_last());
    std::snprintf(message, sizeof message, "%s", text);
    pari_free(text);
  }
  pari_TRY { result = isprime(ToPari(n)) ? 1 : 0; }
  pari_ENDCATCH;
  set_avma(top);
  return result;
}

[[noreturn]] void LibraryFailed(const char* message) {
  throw RunError(ErrorKind::InvalidArgument, std::string("Factorisation failed: ") + message);
}

constexpr Magnitude kWordLimit = Magnitude{1} << 64;

}  // namespace

std::vector<PrimePower> Factorise(Magnitude n) {
  if (n < 2) return {};
  EnsurePari();
  RawFactors raw;
  RawFactorise(n, raw);
  if (raw.failed) LibraryFailed(raw.message);
  std::vector<PrimePower> result;
  result.reserve(static_cast<std::size_t>(raw.count));
  for (int i = 0; i < raw.count; ++i) {
    result.push_back({raw.primes[i], static_cast<int>(raw.exponents[i])});
  }
  return result;
}

bool IsPrime(Magnitude n) {
  if (n < 2) return false;
  EnsurePari();
  // Below 2^64 Baillie-PSW is exact and needs no PARI stack.
  if (n < kWordLimit) return uisprime(static_cast<ulong>(n)) != 0;
  char message[200] = {};
  const int result = RawIsPrime(n, message);
  if (result < 0) LibraryFailed(message);
  return result == 1;
}

Magnitude SmallestPrimeFactor(Magnitude n) {
  if (n < 2) throw RunError(ErrorKind::InvalidArgument);
  for (Magnitude p : {2, 3, 5, 7}) {
    if (n % p == 0) return p;
  }
  if (IsPrime(n)) return n;
  return Factorise(n).front().prime;
}

}  // namespace factors
