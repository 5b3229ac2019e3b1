// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Private to factors/: the calls into libpari, which live in a module of
// their own (pari.so in the program's private library folder, built from
// PariCalls.cpp) that Factorisation.cpp loads the first time a number needs
// the library. Mapping libpari and GMP costs more than a whole short run,
// so a run that never factors above 2^64 never loads them.
//
// Each call runs on the caller's thread, in the library context that the
// thread gets on its first call and keeps to its end; it answers in plain
// storage and never throws: a failure inside the library is recorded in
// the answer.

#include "factors/Factorisation.h"

namespace factors {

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

/// The module's calls, each on n below 2^128 into a zeroed answer.
struct PariCalls {
  /// factor(): the primes and their exponents.
  void (*factorise)(Magnitude n, RawAnswer& out);
  /// The quadratic sieve on its own, without the rho and elliptic-curve
  /// rounds that factor() runs first: the factors it splits n into, not all
  /// of them prime, with their exponents; none when it gives up.
  void (*sieve)(Magnitude n, RawAnswer& out);
  /// The primality proof: isPrime 1 or 0.
  void (*isPrime)(Magnitude n, RawAnswer& out);
};

/// The module's file name, and its one exported function, which returns
/// the calls.
constexpr const char* kPariModule = "pari.so";
constexpr const char* kPariCallsEntry = "corvanictest_pari_calls";
using PariCallsEntry = const PariCalls* (*)();

}  // namespace factors
