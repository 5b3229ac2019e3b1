// SPDX-License-Identifier: GPL-3.0-or-later
// The lines of a list that the batch engine tests itself (plain whole
// numbers from 2^20 to 2^90) get their verdict and row without a run on the
// worker's window: their rows and counts must stay those of `scan N`, for
// every kind of line that the engine finishes, hands back to the window
// (pseudoprimes, whose report only the window makes) or never takes (other
// texts, numbers outside its span), and for option sets it takes and
// leaves to the window.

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

/// The lines of a list, for option sets whose Root window is on: numbers
/// whose window of residues the per-number engine takes quickly.
const std::vector<std::string> kSmallNumbers = {
    "1048573",    "1048576",  "1048577", "1082809", "1194649", "2100901",
    "1000000007", "999999937", "25326001", "1048583.5", "9439201",
};

TEST(NumbersBatch, LinesKeepTheRowsOfTheirOwnScan) {
  const std::vector<std::string> numbers = {
      "1000000001",                   // first line: always on the window
      "1000000000",                   // even, 10 digits
      "1000000001",                   // 7 * 142857143: its factor 7 decides
      "1000036000099",                // no factor below 1000: base 2's power decides
      "4294967297",                   // 2^n = 2 (mod n), factor 641
      "1001152801",                   // 11 * 41 * 61 * ..., passes bases 2 and 3
      "1001723911",                   // passes base 2, no small factor
      "1000000007",                   // prime
      "100000000000000000000000067",  // prime, 27 digits
      "100000000000000000000000007",  // composite, 27 digits, no factor below 1000
      "999999999999999999999999998",  // even, 27 digits
      "999999999999999999999999999",  // the largest line a run takes
      "100000000000000000000000000",  // 10^26, where the base count steps
      "99999999999999999999999989",   // just below it
      "999999999",                    // 9 digits
      "01000000001",                  // a leading zero
      "1000000001.0",                 // whole, written with a fraction
      "1000000001",                   // the same number again after those
      "1000000011",
      "1048575",                      // below 2^20: the window's
      "1048576",                      // 2^20, the first the batch engine takes
      "1048577",                      // 17 * 61681
      "1082809",                      // Carmichael numbers: bases pass, LogB finds
      "9439201",                      // a factor, and the report is the window's
      "1194649",                      // 1093^2: passes base 2
      "3215031751",                   // strong pseudoprime to 2, 3, 5 and 7
      "3825123056546413051",          // ... to the primes up to 23
      "318665857834031151167461",     // ... to the primes up to 37
      "18446744073709551557",         // 2^64 - 59, prime
      "999999999999999999999999901",  // the largest prime a run takes: the widest chains
      "25790417485112089060398421",   // (2^86 - 1) / 3: passes base 2, not base 3
      "11965790734101763924249",      // Carmichael number above 2^64: every base passes
      "18446744073709551615",         // 2^64 - 1
      "18446744073709551616",         // 2^64
      "18446744073709551617",         // 2^64 + 1 = 274177 * 67280421310721
      "+1048583",                     // signed, a fraction, an exponent: the window's
      "1048583.5",
      "1e20",
  };
  // Several times over, so that the lines of a worker's group (it takes up
  // to 256 at a time) mix the batch engine's lines with the window's, and
  // the other workers' first lines fall among them.
  constexpr int kRounds = 8;

  struct OptionSet {
    std::vector<std::string> options;
    const std::vector<std::string>* numbers;
  };
  const OptionSet optionSets[] = {
      {{}, &numbers},
      {{"--no-base6"}, &numbers},
      {{"--mode=first", "--bases=2"}, &numbers},
      {{"--mode=all", "--bases=1"}, &numbers},  // no base: every line passes the Fermat test
      {{"--mode=all", "--bases=x"}, &numbers},
      {{"--bases=30", "--logb=e", "--logx=*3"}, &numbers},
      {{"--bases=1001"}, &numbers},  // more bases than the engine takes
      {{"--no-fermat"}, &numbers},   // LogB alone: many reports
      {{"--no-fermat", "--no-logb"}, &numbers},
      {{"--certify"}, &numbers},  // a single number is never certified
      {{"--quiet"}, &numbers},
      {{"--format=jsonl", "--lists=verdict,composites"}, &numbers},
      {{"--lists=primes"}, &numbers},
      {{"--root"}, &kSmallNumbers},
      {{"--root", "--no-logb", "--exp=2", "--window=.999-1.001"}, &kSmallNumbers},
      {{"--root", "--window=0-1"}, &kSmallNumbers},  // a window from 0: the window's
  };
  for (const OptionSet& set : optionSets) {
    const std::vector<std::string>& options = set.options;
    const std::vector<std::string>& numbers = *set.numbers;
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
    std::string file;
    for (int i = 0; i < kRounds; ++i) {
      for (const std::string& number : numbers) file += number + "\n";
    }
    const std::string input = Temp("input");
    std::ofstream(input, std::ios::binary) << file;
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
    std::filesystem::remove(input);
  }
}

}  // namespace
