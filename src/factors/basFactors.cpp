// SPDX-License-Identifier: GPL-3.0-or-later
#include "factors/basFactors.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "factors/Factorisation.h"
#include "platform/CheckedMath.h"
#include "platform/Controls.h"
#include "platform/Platform.h"
#include "platform/RunError.h"

namespace factors {

using platform::ErrorKind;
using platform::Number;
using platform::RunError;

namespace {

/// The room of the prime-factor table. A number of up to 27 digits has at
/// most 20 distinct prime factors, so it is never reached.
constexpr std::size_t kFactorTableRows = 1000;

/// Removes `tail` from the end of `text`; a text too short for it is an
/// invalid argument, as cutting a negative length is.
void CutTail(std::string& text, std::size_t tail) {
  if (text.size() < tail) throw RunError(ErrorKind::InvalidArgument);
  text.resize(text.size() - tail);
}

}  // namespace

std::vector<FactorRow> PrimeFactors(const TrialDivisionContext& context, Number& n) {
  try {
    // The table that trial division would build. A number the primality
    // test passes at once, without trying a divisor (below 4, a fraction, a
    // negative number, whose error AmIPrime reports) or because a stop
    // request stands, is its own single row when above 1. Any other number
    // is factorised: a prime passes the test and is its own row; a composite
    // gives the prime factorisation, smallest prime first, each prime once
    // with its multiplicity (the last cofactor, the largest prime, joins the
    // row of an equal divisor). The bound of the test never falls below the
    // root of a cofactor (see AmIPrime), so every composite cofactor fails
    // it and the factorisation runs to the end. No stop request can arise
    // in between: nothing here yields.
    if (!(n.isWhole() && n >= 4) || context.stopRequested) {
      (void)AmIPrime(context, n);
      if (n > 1) return {{n.toDouble(), 1}};
      return {};
    }
    const std::vector<PrimePower> primes = Factorise(Floor(n).coefficient());
    if (primes.size() == 1 && primes[0].exponent == 1) return {{n.toDouble(), 1}};
    if (primes.size() > kFactorTableRows) throw RunError(ErrorKind::OutOfRange);
    std::vector<FactorRow> rows;
    rows.reserve(primes.size());
    for (const PrimePower& power : primes) {
      rows.push_back({static_cast<double>(power.prime), static_cast<double>(power.exponent)});
    }
    // n ends as the last factor found, the largest prime.
    n = Number::FromParts(false, primes.back().prime, 0);
    return rows;
  } catch (const RunError& error) {
    context.platform.messageBox(error.description(), platform::kProgramTitle,
                                platform::MessageIcon::None);
    return {};
  }
}

namespace {

/// Every divisor of a number from its prime factorisation, in increasing
/// order.
std::vector<Magnitude> Divisors(const std::vector<PrimePower>& primes) {
  std::vector<Magnitude> divisors{1};
  for (const PrimePower& power : primes) {
    const std::size_t before = divisors.size();
    Magnitude multiple = 1;
    for (int e = 1; e <= power.exponent; ++e) {
      multiple *= power.prime;
      for (std::size_t i = 0; i < before; ++i) divisors.push_back(divisors[i] * multiple);
    }
  }
  std::sort(divisors.begin(), divisors.end());
  return divisors;
}

/// The candidates p + 1, p + 2, ... up to the limit tested one by one, for
/// arguments the factor report never passes (a fractional or negative
/// number, a last factor that is no whole number from 1 up): the text so far
/// is the result when an error strikes.
void CandidateScan(const TrialDivisionContext& context, const Number& n, double p,
                   std::string& found, int& count) {
  const double limit = (n / 2).toDouble();
  for (double d = p + 1; d <= limit; d += 1) {
    if (ModOf(n, d) == 0) {
      found += platform::FormatGeneral(d);
      found += ", ";
      ++count;
    }
    context.platform.yield();
  }
}

}  // namespace

std::string CompositeFactors(const TrialDivisionContext& context, const Number& n,
                             std::int16_t k, double p) {
  if (platform::CharCount(n.toText()) > 9) return {};
  std::string found;
  int count = 0;
  try {
    if (n.isWhole() && n >= 1 && p >= 1 && p == std::floor(p)) {
      // The candidates that leave no remainder are the divisors of n above p
      // up to n / 2 (no candidate is 0, and the limit is exact at 9 digits).
      const Magnitude m = Floor(n).coefficient();
      for (const Magnitude d : Divisors(Factorise(m))) {
        if (static_cast<double>(d) <= p || 2 * d > m) continue;
        found += platform::FormatGeneral(static_cast<double>(d));
        found += ", ";
        ++count;
      }
    } else {
      CandidateScan(context, n, p, found, count);
    }
  } catch (const RunError&) {
    return found;
  }
  if (count == 0) return {};
  CutTail(found, 2);
  return found + "; All Factors=" + std::to_string(k + count + 2);
}

std::string SquareNeighbours(const Number& n, const platform::NumberFormat& format) {
  using platform::FormatGeneral;
  using platform::Power;
  const double x = n.toDouble();
  const double r = Power(x, 0.5);
  const double a = std::floor(r);
  const double b = a + 1;
  const double bigA = Power(a, 2);
  const double bigB = Power(b, 2);
  const double d1 = bigA - x;
  const double d2 = bigB - x;
  const double percentile = 100 * std::fabs(d1) / (std::fabs(d1) + std::fabs(d2));
  std::string text = FormatGeneral(a);
  text += "^2=" + FormatGeneral(bigA) + "(" + FormatGeneral(d1) + "), ";
  text += FormatGeneral(b) + "^2=" + FormatGeneral(bigB) + "(+" + FormatGeneral(d2) + "), ";
  text += "Percentile=" + platform::FormatFixed(percentile, 2, format);
  return text;
}

void FactorReport(const TrialDivisionContext& context, Number& n, const std::string& b6,
                  platform::ListBox& lsPseudo) {
  try {
    const Number number = n;
    const std::vector<FactorRow> rows = PrimeFactors(context, n);

    std::string primeText;
    for (const FactorRow& row : rows) {
      const std::string factor = platform::FormatGeneral(row.factor);
      for (double j = 1; j <= row.multiplicity; j += 1) primeText += factor + " * ";
    }
    // An empty table leaves nothing to cut: the report ends without a row.
    CutTail(primeText, 3);
    primeText = platform::TrimBlanks(primeText);

    const std::string composite = CompositeFactors(
        context, number, static_cast<std::int16_t>(rows.size()), rows.back().factor);
    const std::string compositePart = composite.empty() ? "" : "; Comp. Factors: " + composite;

    std::string line = number.toText();
    line += ": B6=";
    line += b6;
    line += " Prime Factors: ";
    line += primeText;
    line += compositePart;
    line += "; Perfect Squares: ";
    line += SquareNeighbours(number, context.platform.numberFormat());
    lsPseudo.addItem(std::move(line));
  } catch (const RunError&) {
    // The report is an extra of the pseudoprime's entry: no line, no message.
  }
}

}  // namespace factors
