// SPDX-License-Identifier: GPL-3.0-or-later
// Number on the scan's hot paths: the remainder of a 27-digit number by a
// small divisor (as the remainder helper computes it through the public
// operations, and straight on the coefficient), reading and writing a
// 27-digit text, and the loop step curN + 1 with its bound check.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/Number.h"
#include "platform/NumberText.h"

namespace {

using platform::Number;

constexpr std::size_t kSample = 1024;  // a power of two, for cheap wrapping

/// Random 27-digit whole numbers, made before any timing.
std::vector<Number> Sample27() {
  std::mt19937_64 rng(27);
  std::vector<Number> out;
  const Number::Coefficient low = static_cast<Number::Coefficient>(100000000000000000ull) * 1000000000ull;
  for (std::size_t i = 0; i < kSample; ++i) {
    const Number::Coefficient r = ((static_cast<Number::Coefficient>(rng()) << 64) | rng()) % (low * 9);
    out.push_back(Number::FromParts(false, low + r, 0));
  }
  return out;
}

std::vector<double> SmallDivisors() {
  std::mt19937_64 rng(3);
  std::vector<double> out;
  for (std::size_t i = 0; i < kSample; ++i) out.push_back(static_cast<double>(3 + rng() % 100000));
  return out;
}

void RemainderThroughOperations(benchmark::State& state) {
  const auto a = Sample27();
  const auto b = SmallDivisors();
  std::size_t i = 0;
  for (auto _ : state) {
    const Number& n = a[i];
    const double d = b[i];
    Number r = n - d * Floor(n / d);
    benchmark::DoNotOptimize(r);
    i = (i + 1) & (kSample - 1);
  }
}
BENCHMARK(RemainderThroughOperations);

void RemainderOnCoefficient(benchmark::State& state) {
  const auto a = Sample27();
  const auto b = SmallDivisors();
  std::size_t i = 0;
  for (auto _ : state) {
    const auto r = a[i].coefficient() % static_cast<std::uint64_t>(b[i]);
    benchmark::DoNotOptimize(r);
    i = (i + 1) & (kSample - 1);
  }
}
BENCHMARK(RemainderOnCoefficient);

void ParseNumber27(benchmark::State& state) {
  std::vector<std::string> texts;
  for (const Number& n : Sample27()) texts.push_back(n.toText());
  const platform::NumberFormat format;
  std::size_t i = 0;
  for (auto _ : state) {
    Number n = platform::ParseNumber(texts[i], format);
    benchmark::DoNotOptimize(n);
    i = (i + 1) & (kSample - 1);
  }
}
BENCHMARK(ParseNumber27);

void ToText27(benchmark::State& state) {
  const auto a = Sample27();
  std::size_t i = 0;
  for (auto _ : state) {
    std::string t = a[i].toText();
    benchmark::DoNotOptimize(t);
    i = (i + 1) & (kSample - 1);
  }
}
BENCHMARK(ToText27);

void StepAndCompare(benchmark::State& state) {
  Number curN = Sample27()[0];
  const Number endN = Number::FromParts(false, Number::kMaxCoefficient, 0);
  for (auto _ : state) {
    curN = curN + 1;
    bool more = curN <= endN;
    benchmark::DoNotOptimize(more);
    benchmark::DoNotOptimize(curN);
  }
}
BENCHMARK(StepAndCompare);

void FromWholeDouble(benchmark::State& state) {
  const auto b = SmallDivisors();
  std::size_t i = 0;
  for (auto _ : state) {
    Number n = Number::FromDouble(b[i]);
    benchmark::DoNotOptimize(n);
    i = (i + 1) & (kSample - 1);
  }
}
BENCHMARK(FromWholeDouble);

}  // namespace
