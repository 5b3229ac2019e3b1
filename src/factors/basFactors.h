// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// basFactors: the factor report of a pseudoprime. One line per number:
//   <n>: B6=<b6> Prime Factors: <p1 * p2 * ...>[; Comp. Factors: <d1, d2, ...>;
//   All Factors=<count>]; Perfect Squares: <a>^2=<A>(<D1>), <b>^2=<B>(+<D2>),
//   Percentile=<pct>
// where <b6> is the Base 6 residue text with its own ";" ("3;"), the part in
// brackets appears only for numbers of at most 9 digits with a divisor above
// the largest prime factor, and <pct> follows the user's number format; e.g.
// "561: B6=3; Prime Factors: 3 * 11 * 17; Comp. Factors: 33, 51, 187;
// All Factors=8; Perfect Squares: 23^2=529(-32), 24^2=576(+15),
// Percentile=68.09" (one line). Factors and squares are doubles in the general
// form, so from 10^15 up they read like 1.00000000000004E+15.

#include <cstdint>
#include <string>
#include <vector>

#include "factors/TrialDivision.h"
#include "platform/Number.h"
#include "platform/NumberText.h"

namespace platform {
class ListBox;
}

namespace factors {

/// One row of the prime-factor table.
struct FactorRow {
  double factor = 0;        ///< a prime factor; the last row may hold a composite
                            ///< cofactor when a stop request cut the work short
  double multiplicity = 0;  ///< how often it divides the number
};

/// The prime-factor table of n, as trial division by 2, 3, 5, 7, 9, 11, ...
/// with a primality test (AmIPrime) of the cofactor after every factor
/// would build it: the prime factorisation in increasing order, one row per
/// prime with its multiplicity, and n ends as the largest prime. A number
/// that passes AmIPrime at once (a prime, a fraction, or any number while a
/// stop request stands) is its own single row when above 1; 0, 1 and
/// negative numbers (whose error AmIPrime reports) give an empty table. The
/// engine answers within milliseconds and nothing here yields, so a stop
/// request cannot arrive during the work. An error shows a message box with
/// its description and the program's title (no icon, OK only), and gives an
/// empty table.
[[nodiscard]] std::vector<FactorRow> PrimeFactors(const TrialDivisionContext& context,
                                                  platform::Number& n);

/// The divisors d of n with p < d <= n / 2 in increasing order, for n of at
/// most 9 characters: "33, 51, 187; All Factors=8" (k + count + 2, k the
/// rows of the prime-factor table, which undercounts when a composite
/// divisor lies below p); empty when n is longer or no such divisor exists.
/// For a whole n from 1 and a whole p from 1 (all the report passes) the
/// divisors come from the factorisation; other arguments test the
/// candidates p + 1, p + 2, ... one by one with a yield after each, and an
/// error then ends it with the text built so far ("33, ").
[[nodiscard]] std::string CompositeFactors(const TrialDivisionContext& context,
                                           const platform::Number& n, std::int16_t k, double p);

/// The two perfect squares that enclose n and n's percentile between them:
/// "23^2=529(-32), 24^2=576(+15), Percentile=68.09".
[[nodiscard]] std::string SquareNeighbours(const platform::Number& n,
                                           const platform::NumberFormat& format);

/// Appends the report line of n to lsPseudo. n is consumed (the caller
/// passes a copy of curN); b6 is the window's Base 6 residue text. Any error
/// ends it silently without a row.
void FactorReport(const TrialDivisionContext& context, platform::Number& n,
                  const std::string& b6, platform::ListBox& lsPseudo);

}  // namespace factors
