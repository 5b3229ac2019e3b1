// SPDX-License-Identifier: GPL-3.0-or-later
#include "TrialDivisionReference.h"

#include <cmath>

#include "platform/NumberText.h"
#include "platform/Platform.h"
#include "platform/RunError.h"

namespace reference {

using factors::FactorRow;
using factors::TrialResult;
using platform::ErrorKind;
using platform::Number;
using platform::RunError;

namespace {

/// The verdict the divisor scan takes from a trial division: "prime" unless
/// a divisor was found, so a test cut short also reads as prime.
bool Passes(TrialResult result) { return result != TrialResult::Divisor; }

}  // namespace

// Tries 2, 3, 4, ... while the divisor is at most the square root: for 25 the bound is 5, and 5
// itself is tried and divides. For 3 the bound is about 1.73, so the loop never starts and the
// answer is NoDivisor.
TrialResult AmIPrime(const factors::TrialDivisionContext& context, const Number& pt) {
  try {
    const double x = pt.toDouble();
    // The square root of a negative value is NaN, which would skip the loop and read as NoDivisor;
    // the throw goes to the catch below, which reports it and answers CutShort.
    if (x < 0) throw RunError(ErrorKind::InvalidArgument);
    const double bound = std::sqrt(x);
    double i = 2;
    for (; i <= bound; i += 1) {
      if (context.stopRequested) return TrialResult::CutShort;
      if (factors::ModOf(pt, i) == 0) return TrialResult::Divisor;
      context.platform.yield();
    }
    return TrialResult::NoDivisor;
  } catch (const RunError& error) {
    context.reportError(error);
    return TrialResult::CutShort;
  }
}

// Divides n down in place, so the caller gets back the last cofactor. 12 gives 6 (row 2), then 3
// (the 2 counted again); 3 passes the test and becomes the last row.
std::vector<FactorRow> PrimeFactors(const factors::TrialDivisionContext& context, Number& n) {
  std::vector<FactorRow> rows;
  double d = 2;
  double lastDivisor = 0;
  auto& platform = context.platform;
  try {
    while (!Passes(reference::AmIPrime(context, n))) {
      platform.yield();
      bool found = false;
      do {
        platform.yield();
        const Number q = n / d;
        found = q.isWhole();
        if (found) {
          // d is never reset between cofactors, so equal factors come one after another and
          // comparing with the last one is enough. The starting 0 matches no divisor.
          if (d == lastDivisor) {
            rows.back().multiplicity += 1;
          } else {
            lastDivisor = d;
            rows.push_back({d, 1});
          }
          n = q;
        } else {
          // Composite steps such as 9 cannot divide, because their primes have already been taken
          // out.
          d += d == 2 ? 1 : 2;
        }
        platform.yield();
      } while (!found);
      platform.yield();
    }
    if (n > 1) {
      // For 4 the loop leaves n = 2 with 2 as the last divisor: this raises its multiplicity to 2
      // instead of adding a second row.
      if (n == Number::FromDouble(lastDivisor)) {
        rows.back().multiplicity += 1;
      } else {
        rows.push_back({n.toDouble(), 1});
      }
    }
  } catch (const RunError& error) {
    platform.messageBox(error.description(), platform::kProgramTitle,
                        platform::MessageIcon::None);
    return {};
  }
  return rows;
}

// Lists the divisors of n from p + 1 to n / 2. For 12 with k = 2 and p = 3 it finds 4 and 6 and
// returns "4, 6; All Factors=6", from 2 + 2 + 2.
std::string CompositeFactors(const factors::TrialDivisionContext& context, const Number& n,
                             std::int16_t k, double p) {
  if (platform::CharCount(n.toText()) > 9) return {};
  std::string found;
  int count = 0;
  try {
    const double limit = (n / 2).toDouble();
    for (double d = p + 1; d <= limit; d += 1) {
      if (factors::ModOf(n, d) == 0) {
        found += platform::FormatGeneral(d) + ", ";
        ++count;
      }
      context.platform.yield();
    }
  } catch (const RunError&) {
    return found;
  }
  if (count == 0) return {};
  found.resize(found.size() - 2);
  return found + "; All Factors=" + std::to_string(k + count + 2);
}

std::string ReportLine(const factors::TrialDivisionContext& context, const Number& n,
                       const std::string& b6) {
  // PrimeFactors changes its argument, while the composite part and the line's text need the
  // starting value.
  Number copy = n;
  const std::vector<FactorRow> rows = reference::PrimeFactors(context, copy);
  if (rows.empty()) return "<no row>";
  std::string primeText;
  for (const FactorRow& row : rows) {
    for (double j = 1; j <= row.multiplicity; j += 1) {
      primeText += platform::FormatGeneral(row.factor) + " * ";
    }
  }
  primeText = platform::TrimBlanks(primeText.substr(0, primeText.size() - 3));
  const std::string composite = reference::CompositeFactors(
      context, n, static_cast<std::int16_t>(rows.size()), rows.back().factor);
  return n.toText() + ": B6=" + b6 + " Prime Factors: " + primeText +
         (composite.empty() ? "" : "; Comp. Factors: " + composite) + "; Perfect Squares: " +
         factors::SquareNeighbours(n, context.platform.numberFormat());
}

}  // namespace reference
