// SPDX-License-Identifier: GPL-3.0-or-later
// ModPowHex(b, n, n) as the Fermat test calls it, conversions included:
//  - n near 10^9: eight-digit texts from NumberToHex8, result read back
//    with HexToNumber;
//  - n near 10^11 and 10^26: texts from DecToHex, result read back with
//    HexToDec.
// Each sample of odd moduli and bases is built before the timed loop.
// The byte loop alone is timed near 10^9 for comparison, and the word path
// that the Fermat test now calls without texts (ModPowWords) near 10^11,
// 10^18 and 10^26.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bignum/Module1.h"
#include "bignum/Module2.h"
#include "platform/Number.h"
#include "platform/Platform.h"
#include "support/QuietPlatform.h"

namespace {

using platform::Number;
using u128 = unsigned __int128;

using testsupport::QuietPlatform;

constexpr std::size_t kSample = 256;

/// Odd moduli in [from, from + 10^6) and bases 2..9, as the test walks them.
std::vector<std::pair<u128, unsigned>> Sample(u128 from) {
  std::mt19937_64 rng(42);
  std::vector<std::pair<u128, unsigned>> out;
  for (std::size_t i = 0; i < kSample; ++i) {
    out.emplace_back((from + rng() % 1000000) | 1, 2 + static_cast<unsigned>(i % 8));
  }
  return out;
}

void BM_ModPowHex_Hex8_1e9(benchmark::State& state) {
  QuietPlatform platform;
  const auto sample = Sample(1000000000);
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& [n, b] = sample[i++ % kSample];
    const double nd = static_cast<double>(n);
    const double bd = b;
    const std::string nh = bignum::NumberToHex8(nd);
    const double r = bignum::HexToNumber(bignum::ModPowHex(bignum::NumberToHex8(bd), nh, nh, platform));
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ModPowHex_Hex8_1e9);

void BM_ModPowHex_Dec(benchmark::State& state) {
  QuietPlatform platform;
  u128 from = 1;
  for (int k = 0; k < state.range(0); ++k) from *= 10;
  const auto sample = Sample(from);
  std::vector<Number> moduli;
  for (const auto& [n, b] : sample) moduli.push_back(Number::FromParts(false, n, 0));
  std::size_t i = 0;
  for (auto _ : state) {
    const std::size_t k = i++ % kSample;
    const std::string nh = bignum::DecToHex(moduli[k]);
    const auto r = bignum::HexToDec(
        bignum::ModPowHex(bignum::DecToHex(Number(sample[k].second)), nh, nh, platform));
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ModPowHex_Dec)->Arg(11)->Arg(26);

void BM_ModPowWords(benchmark::State& state) {
  u128 from = 1;
  for (int i = 0; i < state.range(0); ++i) from *= 10;
  const auto sample = Sample(from);
  QuietPlatform platform;
  std::size_t k = 0;
  for (auto _ : state) {
    const u128 n = sample[k].first;
    benchmark::DoNotOptimize(bignum::ModPowWords(sample[k].second, n, n, platform));
    k = (k + 1) % kSample;
  }
}
BENCHMARK(BM_ModPowWords)->Arg(11)->Arg(18)->Arg(26);

void BM_ByteLoop_1e9(benchmark::State& state) {
  QuietPlatform platform;
  const auto sample = Sample(1000000000);
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& [n, b] = sample[i++ % kSample];
    auto nb = *bignum::HexToBytes(bignum::NumberToHex8(static_cast<double>(n)));
    auto bb = *bignum::HexToBytes(bignum::NumberToHex8(b));
    const int L = static_cast<int>(nb.size());
    auto r = bignum::ModPowBytes(bb, nb, nb, L, platform);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ByteLoop_1e9);

}  // namespace
