// Remainders and trial division: the scan's hottest calls.
//
//   ModOf27DigitBySmall   a 27-digit whole Number by small whole doubles
//   ModOf12DigitBySmall   a 12-digit whole Number by small whole doubles
//   AmIPrime12DigitPrime  trial division of 999999999989 (about a million
//                         divisors) with a yield that does nothing

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "factors/TrialDivision.h"
#include "platform/Controls.h"
#include "platform/Number.h"
#include "platform/Platform.h"
#include "support/QuietPlatform.h"

namespace {

using platform::Number;

using testsupport::QuietPlatform;

// Divisors as the scan passes them: residues by 6, sampling moduli, trial
// divisors. Cycled so the division cannot be hoisted out of the loop.
constexpr std::array<double, 8> kDivisors = {6, 7, 37, 101, 997, 65537, 999983, 2147483647};

void ModOfBySmall(benchmark::State& state, const Number& a) {
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(factors::ModOf(a, kDivisors[i]));
    i = (i + 1) % kDivisors.size();
  }
}

void ModOf27DigitBySmall(benchmark::State& state) {
  const Number a = Number::FromParts(
      false, static_cast<Number::Coefficient>(999999999999999999ull) * 1000000000ull + 999999999,
      0);
  ModOfBySmall(state, a);
}
BENCHMARK(ModOf27DigitBySmall);

void ModOf12DigitBySmall(benchmark::State& state) { ModOfBySmall(state, Number(999999999989)); }
BENCHMARK(ModOf12DigitBySmall);

void AmIPrime12DigitPrime(benchmark::State& state) {
  QuietPlatform quiet;
  platform::Form form{"F", "CorvanicTest", {}};
  platform::TextBox txErr{"txErr", &form, {}};
  bool stopRequested = false;
  const factors::TrialDivisionContext context{quiet, stopRequested, nullptr};
  const Number pt(999999999989);
  for (auto _ : state) {
    benchmark::DoNotOptimize(factors::AmIPrime(context, pt));
  }
}
BENCHMARK(AmIPrime12DigitPrime)->Unit(benchmark::kMillisecond);

}  // namespace
