// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The trial-division routines as the window defines them, kept literally:
// every whole number from 2 up to the square root tried in turn, a yield after
// each, the divisor scan 2, 3, 5, 7, 9, ... with a primality test of the
// cofactor after every factor, and the candidate loop of the divisor search.
// They are the oracle that the engine-backed routines must match on every
// number (slow: a 12-digit prime takes a million divisions).

#include <cstdint>
#include <string>
#include <vector>

#include "factors/TrialDivision.h"
#include "factors/basFactors.h"
#include "platform/Number.h"

namespace reference {

[[nodiscard]] factors::TrialResult AmIPrime(const factors::TrialDivisionContext& context,
                                            const platform::Number& pt);

[[nodiscard]] std::vector<factors::FactorRow> PrimeFactors(
    const factors::TrialDivisionContext& context, platform::Number& n);

[[nodiscard]] std::string CompositeFactors(const factors::TrialDivisionContext& context,
                                           const platform::Number& n, std::int16_t k, double p);

/// The whole report line, or "<no row>": FactorReport over these routines.
[[nodiscard]] std::string ReportLine(const factors::TrialDivisionContext& context,
                                     const platform::Number& n, const std::string& b6);

}  // namespace reference
