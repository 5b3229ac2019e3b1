// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Primality and factoring of odd numbers from 2^64 to 2^96 on two machine
// words (Montgomery arithmetic with R = 2^128, bignum/WordRings.h): the
// engine's own code between the word routines below 2^64 and the library's
// sieve. Factorisation.cpp calls these; tests check them against the
// library directly.

#include <cstdint>

namespace factors::wide {

using u128 = unsigned __int128;

/// The Baillie-PSW test of an odd n from 2^64 to 2^127: the strong test to
/// base 2 and the strong Lucas test with Selfridge's parameters. No
/// composite is known to pass it; the library's factor() takes the same
/// test as its notion of a prime.
[[nodiscard]] bool IsProbablePrime(u128 n);

/// Below this bound the strong test to the thirteen primes 2 .. 41 is a
/// proof of primality (no composite below it passes all thirteen).
inline constexpr u128 kThirteenBaseLimit =
    static_cast<u128>(3317044064ull) * 1000000000000000ull + 679887385961981ull;

/// Whether an odd n from 2^64 up to kThirteenBaseLimit is prime: the strong
/// test to the thirteen bases.
[[nodiscard]] bool IsPrimeBelowThirteenBaseLimit(u128 n);

/// A proper divisor of the odd composite n from 2^64 to 2^127 by Pollard's
/// rho method (Brent's variant) within `steps` steps of the walk; 0 when
/// none turned up. Finds prime factors up to a few
/// times steps^2 with good odds.
[[nodiscard]] u128 RhoDivisor(u128 n, int steps);

}  // namespace factors::wide
