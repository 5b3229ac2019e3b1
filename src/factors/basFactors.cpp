#include "factors/basFactors.h"

#include <cmath>
#include <utility>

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
  std::vector<FactorRow> rows;
  rows.reserve(32);
  double d = 2;
  double lastDivisor = 0;  // none yet: every trial divisor is at least 2
  auto& platform = context.platform;
  try {
    while (!AmIPrime(context, n)) {
      platform.yield();
      bool found = false;
      // The divisor scan resumes at the current d: a repeated factor is
      // found again, and no divisor below d can divide the cofactor.
      do {
        platform.yield();
        // The scan towards a large factor can take as long as the primality
        // test before it; a stop request ends it too, and what is left of n
        // (the primality test that follows gives up at once) becomes the
        // last row, as when the request cuts a primality test short.
        if (context.stopRequested) break;
        const Number q = n / d;
        found = q.isWhole();
        if (found) {
          if (d == lastDivisor) {
            rows.back().multiplicity += 1;
          } else {
            lastDivisor = d;
            if (rows.size() == kFactorTableRows) throw RunError(ErrorKind::OutOfRange);
            rows.push_back({d, 1});
          }
          n = q;
        } else {
          d += d == 2 ? 1 : 2;
        }
        platform.yield();
      } while (!found);
      platform.yield();
    }
    // What is left passed the primality test (or the test was cut short by a
    // stop request, and then it is the unfinished cofactor).
    if (n > 1) {
      if (lastDivisor != 0 && n == Number::FromDouble(lastDivisor)) {
        rows.back().multiplicity += 1;
      } else {
        if (rows.size() == kFactorTableRows) throw RunError(ErrorKind::OutOfRange);
        rows.push_back({n.toDouble(), 1});
      }
    }
  } catch (const RunError& error) {
    platform.messageBox(error.description(), platform::kProgramTitle,
                        platform::MessageIcon::None);
    return {};
  }
  rows.shrink_to_fit();
  return rows;
}

std::string CompositeFactors(const TrialDivisionContext& context, const Number& n,
                             std::int16_t k, double p) {
  if (platform::CharCount(n.toText()) > 9) return {};
  std::string found;
  int count = 0;
  try {
    const double limit = (n / 2).toDouble();
    for (double d = p + 1; d <= limit; d += 1) {
      if (ModOf(n, d) == 0) {
        found += platform::FormatGeneral(d);
        found += ", ";
        ++count;
      }
      context.platform.yield();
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
