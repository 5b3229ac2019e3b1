// SPDX-License-Identifier: GPL-3.0-or-later
// The calls into libpari, built as the module pari.so (factors/PariCalls.h)
// and loaded the first time a number needs the library.
#include "factors/PariCalls.h"

#include <pari/pari.h>
#include <signal.h>

#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

// The quadratic sieve of the library's factor(): exported by libpari and
// declared only in its private header.
extern "C" GEN mpqs(GEN N);

namespace factors {

namespace {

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

/// The library's quadratic sieve on its own (the engine has run its own
/// rho walk).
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

/// Each call gets the calling thread's context first.
template <void (*Call)(Magnitude, RawAnswer&)>
void OnOwnContext(Magnitude n, RawAnswer& out) {
  PariContext::enter();
  Call(n, out);
}

constexpr PariCalls kCalls{OnOwnContext<RawFactorise>, OnOwnContext<RawSieve>, OnOwnContext<RawIsPrime>};

}  // namespace

}  // namespace factors

extern "C" [[gnu::visibility("default")]] const factors::PariCalls* corvanictest_pari_calls() {
  return &factors::kCalls;
}
