// SPDX-License-Identifier: GPL-3.0-or-later
// Lines of a list that the first Fermat base rejects are settled without a
// run on the worker's window: their rows and counts must stay those of
// `scan N`, for every kind of line that reaches or passes by that shortcut
// and for option sets it takes and leaves to the window.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "headless/RunScan.h"

namespace {

using headlesstest::RunScan;

std::string Temp(const std::string& name) {
  return (std::filesystem::temp_directory_path() /
          ("corvanic-firstbase-" + std::to_string(getpid()) + "-" + name))
      .string();
}

/// The count before `label` in the summary line on stderr ("100 numbers
/// tested; rows: 3 primes, 97 composites, ...").
std::string CountBefore(const std::string& err, const std::string& label) {
  const std::size_t at = err.find(label);
  if (at == std::string::npos || at < 2) return "?";
  std::size_t begin = err.rfind(' ', at - 2);
  begin = begin == std::string::npos ? 0 : begin + 1;
  return err.substr(begin, at - 1 - begin);
}

TEST(NumbersFirstBase, LinesKeepTheRowsOfTheirOwnScan) {
  const std::vector<std::string> numbers = {
      "1000000001",                   // first line: always on the window
      "1000000000",                   // even, 10 digits
      "1000000001",                   // 7 * 142857143: its factor 7 decides
      "1000036000099",                // no factor below 1000: base 2's power decides
      "4294967297",                   // 2^n = 2 (mod n), factor 641: left to the window
      "1001152801",                   // 11 * 41 * 61 * ..., passes bases 2 and 3
      "1001723911",                   // passes base 2, no small factor
      "1000000007",                   // prime
      "100000000000000000000000067",  // prime, 27 digits
      "100000000000000000000000007",  // composite, 27 digits, no factor below 1000
      "999999999999999999999999998",  // even, 27 digits
      "999999999",                    // 9 digits
      "01000000001",                  // a leading zero
      "1000000001.0",                 // whole, written with a fraction
      "1000000001",                   // the same number again after those
      "1000000011",
  };
  // Four times over, so that the other workers' first lines, which they
  // take 16 at a time, are lines of the shortcut followed by lines of the
  // window.
  constexpr int kRounds = 4;
  std::string file;
  for (int i = 0; i < kRounds; ++i) {
    for (const std::string& number : numbers) file += number + "\n";
  }
  const std::string input = Temp("input");
  std::ofstream(input, std::ios::binary) << file;

  const std::vector<std::vector<std::string>> optionSets = {
      {},
      {"--no-base6"},
      {"--mode=first", "--bases=2"},
      {"--mode=all", "--bases=1"},  // no base: every line passes the Fermat test
      {"--mode=all", "--bases=x"},  // a text the shortcut leaves to the run
      {"--no-fermat", "--no-logb"},
      {"--format=jsonl", "--lists=verdict,composites"},
  };
  for (const auto& options : optionSets) {
    SCOPED_TRACE(options.empty() ? "defaults" : options.front() + " ...");
    std::string expected;
    unsigned composites = 0;
    for (const std::string& number : numbers) {
      std::vector<std::string> args = options;
      args.insert(args.end(), {"--", number});
      const auto single = RunScan(args);
      ASSERT_EQ(single.status, 0) << number << ": " << single.err;
      expected += single.out;
      composites += CountBefore(single.err, "composites") == "1" ? kRounds : 0;
    }
    const std::string once = expected;
    for (int i = 1; i < kRounds; ++i) expected += once;
    for (const char* jobs : {"--jobs=1", "--jobs=3"}) {
      SCOPED_TRACE(jobs);
      std::vector<std::string> args = options;
      args.insert(args.end(), {jobs, "--numbers=" + input});
      const auto list = RunScan(args);
      ASSERT_EQ(list.status, 0) << list.err;
      EXPECT_EQ(list.out, expected);
      EXPECT_EQ(CountBefore(list.err, "numbers tested"), std::to_string(kRounds * numbers.size()));
      EXPECT_EQ(CountBefore(list.err, "composites"), std::to_string(composites));
    }
  }
  std::filesystem::remove(input);
}

}  // namespace
