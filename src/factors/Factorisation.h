// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The number-theory engine behind the factor report and certification: the
// prime factorisation and a primality proof of whole numbers below 2^96
// (every magnitude a Number can hold), on own machine-word code with
// libpari behind it.
//
// Below 2^64 both run on one machine word: primality is the strong
// probable-prime test to a set of bases that no composite of the number's
// size passes, factorisation is division by the primes below 1000 and
// Pollard's rho method (Brent's variant) on the rest. From 2^64 up they run
// on two words (factors/WideWords.h): IsPrime is the strong test to the
// thirteen primes up to 41 below 3.3 * 10^24, where that is a proof, and
// above it the library's proof for what passes the Baillie-PSW test.
// Factorise divides out the primes below 1000, takes a cofactor that passes
// the Baillie-PSW test as prime (no composite passing it is known; PARI's
// own factor() does the same), takes roots of perfect powers, runs a short
// rho walk for a small factor, and gives what is left to the library's
// quadratic sieve. Both answer in microseconds to a couple of milliseconds
// for any value below 2^96, so nothing here yields or looks at a stop
// request. The library starts the first time a number needs it, not before:
// only then is its module (factors/PariCalls.h), and with it libpari and
// GMP, loaded into the process.
// Safe to call from any thread, and every thread works on its own: libpari
// runs on the caller's thread, in a context that each thread gets on its
// first call and keeps to its end. A failure inside libpari (none is known
// for these sizes) raises RunError(InvalidArgument) with its message.

#include <vector>

#include "platform/Number.h"

namespace factors {

/// A whole magnitude below 2^96.
using Magnitude = platform::Number::Coefficient;

/// One prime of a factorisation and how often it divides the number.
struct PrimePower {
  Magnitude prime = 0;
  int exponent = 0;
};

/// The prime factorisation of n in increasing order of prime; empty for
/// n = 0 and n = 1.
[[nodiscard]] std::vector<PrimePower> Factorise(Magnitude n);

/// Whether n is prime (false for 0 and 1), proven for every n below 2^96.
[[nodiscard]] bool IsPrime(Magnitude n);

/// PARI's own factorisation and primality proof at every size: the oracle
/// for the other code in tests, and the yardstick of benchmarks.
[[nodiscard]] std::vector<PrimePower> LibraryFactorise(Magnitude n);
[[nodiscard]] bool LibraryIsPrime(Magnitude n);

/// The smallest prime factor of n >= 2 (n itself when n is prime).
[[nodiscard]] Magnitude SmallestPrimeFactor(Magnitude n);

}  // namespace factors
