// SPDX-License-Identifier: GPL-3.0-or-later
// Remainders, certification and the factor report.
//
//   ModOf27DigitBySmall     a 27-digit whole Number by small whole doubles
//   ModOf12DigitBySmall     a 12-digit whole Number by small whole doubles
//   AmIPrimeRange/<start>   AmIPrime of 20,001 consecutive numbers from
//                           <start> (time per iteration = the whole range)
//   FactorReport/<n>        the report line of one hard case: semiprimes of
//                           two 13-14 digit primes, prime powers, many small
//                           factors, 27-digit primes, the factor-report
//                           examples, and the 64-96-bit hard set of
//                           tests/factors/HardCofactors.h
//                           (bench/factors_vs_gp.sh compares these with
//                           PARI/GP's factor() of the same numbers)
//   LibraryFactorise/<n>    the library's own factorisation of the same
//                           number, without the report around it

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "factors/Factorisation.h"
#include "factors/TrialDivision.h"
#include "factors/basFactors.h"
#include "platform/Controls.h"
#include "platform/Number.h"
#include "platform/Platform.h"
#include "factors/HardCofactors.h"
#include "support/QuietPlatform.h"

namespace {

using platform::Number;
using testsupport::QuietPlatform;

Number Digits(const std::string& digits) {
  unsigned __int128 value = 0;
  for (const char c : digits) value = value * 10 + static_cast<unsigned>(c - '0');
  return Number::FromParts(false, value, 0);
}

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
  ModOfBySmall(state, Digits("999999999999999999999999999"));
}
BENCHMARK(ModOf27DigitBySmall);

void ModOf12DigitBySmall(benchmark::State& state) { ModOfBySmall(state, Number(999999999989)); }
BENCHMARK(ModOf12DigitBySmall);

/// The window's share of the routines, with a yield that does nothing.
struct Window {
  QuietPlatform quiet;
  platform::Form form{"F", "CorvanicTest", {}};
  platform::ListBox lsPseudo{"lsPseudo", &form, {}};
  bool stopRequested = false;
  factors::TrialDivisionContext context{quiet, stopRequested, nullptr};
};

void AmIPrimeRange(benchmark::State& state) {
  Window window;
  const std::int64_t start = state.range(0);
  for (auto _ : state) {
    int primes = 0;
    for (std::int64_t n = start; n <= start + 20000; ++n) {
      primes += factors::AmIPrime(window.context, Number(n)) == factors::TrialResult::NoDivisor;
    }
    benchmark::DoNotOptimize(primes);
  }
}
BENCHMARK(AmIPrimeRange)->Arg(100000000000)->Arg(999000000000)->Unit(benchmark::kMillisecond);

const char* const kHardCases[] = {
    "100000000000000000000000001",  // 10^26 + 1 = 101 * 521 * prime
    "840000000003661000000000091",  // 7 * 3000000000013 * 40000000000001
    "244140625",                    // 5^12
    "600000000000850000000000231",  // two 14-digit primes
    "500000000002380000000001961",
    "999999999996830000000000783",  // 13 and 14 digits
    "800000000001326000000000189",  // 13 and 15 digits
    "999999999988989000000000121",  // 12 and 15 digits
    "499999974999999611499998677",  // three 9-digit primes
    "999999999999999999999999901",  // 27-digit prime
    "100000000000000000000000067",  // 27-digit prime
    "999999811000011906999749953",  // cube of a 9-digit prime
    "618970019642690137449562112",  // 2^89
    "523347633027360537213511521",  // 3^56
    "99999999999420000000000841",   // square of a 13-digit prime
    "999999999998305441655145649",  // square of a 14-digit prime
    "557940830126698960967415390",  // the primes up to 71
    "299512499409958993920000000",  // 2^40 3^20 5^7
    "100002729992143007217097813",  // 100003 * (7-digit prime)^3
    "999999999999999999999999999",  // 3^5 37 757 333667 440334654777631
    "899999999997719999999999043",  // 3 * two 13-14 digit primes
};

void FactorReport(benchmark::State& state, const std::string& digits) {
  Window window;
  const Number n = Digits(digits);
  for (auto _ : state) {
    Number copy = n;
    factors::FactorReport(window.context, copy, "1;", window.lsPseudo);
    if (window.lsPseudo.listCount() > 1000) window.lsPseudo.clear();
  }
}

void LibraryFactorise(benchmark::State& state, const std::string& digits) {
  const auto n = Digits(digits).coefficient();
  for (auto _ : state) benchmark::DoNotOptimize(factors::LibraryFactorise(n));
}

const bool kRegistered = [] {
  std::vector<const char*> cases(std::begin(kHardCases), std::end(kHardCases));
  for (const auto& c : testsupport::kHardCofactors) cases.push_back(c.digits);
  for (const char* digits : cases) {
    benchmark::RegisterBenchmark((std::string("FactorReport/") + digits).c_str(), FactorReport,
                                 std::string(digits))
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((std::string("LibraryFactorise/") + digits).c_str(),
                                 LibraryFactorise, std::string(digits))
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
  }
  return true;
}();

}  // namespace

namespace {
void LibraryIsPrimeComposite(benchmark::State& state) {
  const auto n = Digits("840000000003661000000000091").coefficient();
  for (auto _ : state) benchmark::DoNotOptimize(factors::LibraryIsPrime(n));
}
BENCHMARK(LibraryIsPrimeComposite)->UseRealTime();
}  // namespace
