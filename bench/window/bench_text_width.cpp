// SPDX-License-Identifier: GPL-3.0-or-later
// The window's measure of a row's width (QtPlatform::textWidth), on rows as
// the scan files them: a composite's short row and prime rows near 10^6,
// 10^18 and 10^26, whose LogB residues make them long. Qt's offscreen
// platform gives the fonts; run it with the window's own font settings.
#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "desktop/MainWindow.h"
#include "desktop/QtPlatform.h"

namespace {

/// A prime row of `digits`-digit numbers: the number, its Fermat residue,
/// then one residue for each LogB base, as the scan writes them.
std::string PrimeRow(int digits, int residues, std::mt19937& random) {
  std::string row(1, static_cast<char>('1' + random() % 9));
  for (int i = 1; i < digits; ++i) row += static_cast<char>('0' + random() % 10);
  row += "   :   " + std::to_string(random() % 6) + ";";
  for (int i = 2; i < residues + 2; ++i) row += "   " + std::to_string(random() % (2 * i));
  return row;
}

/// The kinds of row measured, by the benchmark's argument.
constexpr const char* kKinds[] = {"composite near 10^6", "prime near 10^6", "prime near 10^18",
                                  "prime near 10^26"};

std::vector<std::string> MakeRows(int kind) {
  std::mt19937 random(7);
  std::vector<std::string> rows;
  for (int i = 0; i < 64; ++i) {
    switch (kind) {
      case 0: rows.push_back(std::to_string(999000 + i) + "   :   " + std::to_string(i % 6) + (i % 6 == 1 ? ";" : "")); break;
      case 1: rows.push_back(PrimeRow(6, 36, random)); break;
      case 2: rows.push_back(PrimeRow(19, 250, random)); break;
      default: rows.push_back(PrimeRow(27, 600, random)); break;
    }
  }
  return rows;
}

void TextWidth(benchmark::State& state) {
  QWidget window;
  window.setFont(desktop::MainWindow::RegularFont());
  desktop::QtPlatform platform;
  platform.attach(&window);
  const int kind = static_cast<int>(state.range(0));
  const std::vector<std::string> rows = MakeRows(kind);
  std::size_t i = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string& text = rows[i++ % rows.size()];
    benchmark::DoNotOptimize(platform.textWidth(text));
    bytes += text.size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.SetLabel(kKinds[kind]);
}
BENCHMARK(TextWidth)->DenseRange(0, 3);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
