#pragma once
// The number-theory engine behind the factor report and certification: the
// prime factorisation and a primality proof of whole numbers below 2^96
// (every magnitude a Number can hold), on libpari.
//
// Primality below 2^64 is the Baillie-PSW test, which is proven exact there;
// above 2^64 IsPrime adds PARI's primality proof, while the factors that
// Factorise returns above 2^64 are Baillie-PSW probable primes (no composite
// passing that test is known). Both answer in microseconds to a few
// milliseconds for any value below 2^96, so nothing here yields or looks at
// a stop request. Safe to call from any thread (each thread that calls gets
// its own PARI stack). A failure inside the library (none is known for
// these sizes) raises RunError(InvalidArgument) with the library's message.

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

/// The smallest prime factor of n >= 2 (n itself when n is prime).
[[nodiscard]] Magnitude SmallestPrimeFactor(Magnitude n);

}  // namespace factors
