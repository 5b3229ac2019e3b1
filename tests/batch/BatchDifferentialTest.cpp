// SPDX-License-Identifier: GPL-3.0-or-later
// The batch engine against the per-number engine: a seeded table of random
// option sets and ranges, each scanned by the parallel scan twice, once with
// the batch engine where it covers the options and once on windows only,
// and the bytes, counts and ends compared. The ranges sit where the fast
// path's shortcuts could go wrong: its lower edge (2^20), powers of ten
// (where the base count steps), 2^64 (64- to 128-bit words), 27 digits,
// pseudoprimes and Carmichael numbers (the sieve, the LogB report), and
// outside it (negatives, fractions, small numbers), where both must agree
// on going the per-number way.
//
// The rows written are drawn too: every list or a few (the others only
// counted), tab-separated or as JSON lines.
//
// The lines of a list of numbers, which the batch engine tests one at a
// time, are compared with their own single-number runs on windows.
//
// CORVANIC_BATCH_CASES=N runs N cases instead of the short table (by hand:
// several thousand take minutes), and N / 5 lists; CORVANIC_BATCH_SEED
// changes the seed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "batch/BatchScan.h"
#include "headless/Jobs.h"
#include "headless/NumberList.h"
#include "headless/RowLists.h"
#include "headless/ScanOptions.h"
#include "headless/RangeParts.h"
#include "platform/Number.h"
#include "platform/NumberText.h"
#include "ui/Form1.h"

namespace {

using headless::JobsPlan;
using platform::Number;

class Collect : public headless::RowSink {
 public:
  bool write(std::string_view rows) override {
    text.append(rows);
    return true;
  }
  std::string text;
};

struct Result {
  std::string rows;
  headless::Outcome end;
};

/// The parallel scan's plan of the options over first .. last.
JobsPlan PlanOf(const headless::ScanOptions& options, const Number& first, const Number& last) {
  JobsPlan plan;
  plan.prepare = [&options](ui::Form1& form) { headless::ApplyOptions(form, options); };
  plan.first = first;
  plan.last = last;
  plan.quiet = options.isSet(headless::ScanOption::Quiet);
  plan.lists = headless::ListsOption(options);
  plan.format = headless::FormatOption(options);
  return plan;
}

Result Scan(const headless::ScanOptions& options, const Number& first, const Number& last,
            bool batch, std::uint64_t chunkNumbers, int jobs = 2) {
  JobsPlan plan = PlanOf(options, first, last);
  plan.jobs = jobs;
  plan.batch = batch;
  plan.chunkNumbers = chunkNumbers;
  Collect sink;
  Result result;
  result.end = headless::RunJobs(plan, sink);
  result.rows = std::move(sink.text);
  return result;
}

/// Whole numbers as decimal text.
std::string Text(unsigned __int128 v) {
  return Number::FromParts(false, v, 0).toText();
}

/// Composites that pass many Fermat bases: Carmichael numbers above 2^20,
/// base-2 pseudoprimes (1194649 = 1093^2), one above 2^64.
const std::vector<std::string> kHardNumbers = {
    "1082809", "1193221", "1194649", "1461241", "1615681", "2100901", "2433601", "3828001",
    "6733693", "9439201", "17236801", "29111881", "56052361", "99036001", "1050535501",
    "3215031751", "25326001", "2152302898747", "3474749660383", "341550071728321",
    "3825123056546413051", "318665857834031151167461"};

struct Case {
  std::vector<std::string> args;  ///< the options, then the range texts
  std::uint64_t chunkNumbers = 0;
};

/// A random option set and range.
Case RandomCase(std::mt19937_64& rng) {
  auto pick = [&rng](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
  };
  auto chance = [&rng](double p) { return std::bernoulli_distribution(p)(rng); };
  Case c;
  std::vector<std::string>& a = c.args;
  if (chance(0.3)) a.push_back("--no-base6");
  if (chance(0.4)) a.push_back("--mode=" + pick({"auto", "all", "first"}));
  if (chance(0.3)) a.push_back("--bases=" + pick({"10", "3", "2", "1", "0", "abc", "2.5", "30", "-4", "999", "1001", "&H10&"}));
  if (chance(0.15)) a.push_back("--no-logb");
  if (chance(0.3)) a.push_back("--logb=" + pick({"5", "e", "1", "0", "-2", "10", "2.5", "x1"}));
  if (chance(0.3)) a.push_back("--logx=" + pick({"^2", "*3", "2", "^", "/2", "100", "^a", "*0.5", "^1.5", "*400", "^3", "", "^0", "*-1"}));
  if (chance(0.05)) a.push_back("--no-fermat");
  // The Root window spans half the cube root: numbers up to 10^16 keep the
  // per-number engine quick with it (from 10^15 on its rows reach the cap
  // on stored residues).
  const bool root = chance(0.15);
  if (root) {
    a.push_back("--root");
    if (chance(0.3)) a.push_back("--exp=" + pick({"3", "2", "4", "2.5", "0", "-3", "abc", "1e400"}));
    if (chance(0.3)) a.push_back("--window=" + pick({".75-1.25", ".5-2", "1-1", "0-1", "-1.25", ".75", "2-1", "x-y", ".9-1.1"}));
  }
  if (chance(0.1)) a.push_back("--quiet");
  if (chance(0.35)) {
    // A few of the lists, in any order (the verdict is a single number's).
    std::vector<std::string_view> names(headless::kRowListNames.begin(),
                                        headless::kRowListNames.end());
    std::shuffle(names.begin(), names.end(), rng);
    const std::size_t take = std::uniform_int_distribution<std::size_t>(1, names.size())(rng);
    std::string lists;
    for (std::size_t i = 0; i < take; ++i) lists += (i == 0 ? "" : ",") + std::string(names[i]);
    a.push_back("--lists=" + lists);
  }
  if (chance(0.3)) a.push_back("--format=jsonl");

  // The range: a start near an edge, and a length.
  std::uniform_int_distribution<int> digit(0, 9);
  const std::uint64_t length = std::uniform_int_distribution<std::uint64_t>(0, 2500)(rng);
  auto offset = [&](std::int64_t spread) {
    return std::uniform_int_distribution<std::int64_t>(-spread, spread)(rng);
  };
  auto around = [&](unsigned __int128 centre, std::int64_t spread) {
    const std::int64_t d = offset(spread);
    return d < 0 ? centre - static_cast<unsigned __int128>(-d) : centre + static_cast<unsigned __int128>(d);
  };
  unsigned __int128 start = 0;
  bool whole = true;
  std::string startText;
  if (root) {
    unsigned __int128 p = 1;
    const int e = std::uniform_int_distribution<int>(6, 16)(rng);
    for (int i = 0; i < e; ++i) p *= 10;
    const unsigned __int128 centre = std::max<unsigned __int128>(around(p, 1000), batch::kFirstCovered / 2);
    c.args.push_back(Text(centre));
    c.args.push_back(Text(centre + length / (e > 12 ? 10 : 1)));
    return c;
  }
  switch (std::uniform_int_distribution<int>(0, 8)(rng)) {
    case 0:  // the lower edge of the fast path
      start = around(batch::kFirstCovered, 3000);
      break;
    case 1: {  // a power of ten, where the base count steps
      unsigned __int128 p = 1;
      const int e = std::uniform_int_distribution<int>(7, 26)(rng);
      for (int i = 0; i < e; ++i) p *= 10;
      start = around(p, 1500);
      break;
    }
    case 2: {  // a power of two: 2^64, and the others
      const int e = std::uniform_int_distribution<int>(21, 89)(rng);
      start = around(static_cast<unsigned __int128>(1) << (chance(0.5) ? 64 : e), 1500);
      break;
    }
    case 3: {  // 27 digits
      start = 1;
      for (int i = 0; i < 26; ++i) start = start * 10 + static_cast<unsigned>(digit(rng));
      if (chance(0.3)) start = around(static_cast<unsigned __int128>(999999999999999999ull) * 1000000000ull + 999999999ull, 0) - 2000;
      break;
    }
    case 4: {  // a hard number inside the range, or alone
      const Number n = platform::ParseNumber(pick(kHardNumbers), platform::NumberFormat{});
      start = n.coefficient() - static_cast<unsigned __int128>(std::uniform_int_distribution<int>(0, 300)(rng));
      if (chance(0.3)) {
        c.args.push_back(n.toText());  // a single number
        return c;
      }
      break;
    }
    case 5: {  // any magnitude from 10^6 to 10^27
      const int e = std::uniform_int_distribution<int>(6, 26)(rng);
      start = 1;
      for (int i = 0; i < e; ++i) start = start * 10 + static_cast<unsigned>(digit(rng));
      break;
    }
    case 6:  // negatives and small numbers
      whole = false;
      startText = std::to_string(offset(1000));
      break;
    case 7:  // a fraction
      whole = false;
      startText = std::to_string(std::uniform_int_distribution<std::int64_t>(1000000, 1100000)(rng)) + ".5";
      break;
    default:  // a single number, whichever
      c.args.push_back(Text(around(batch::kFirstCovered * 1000, 100000)));
      return c;
  }
  if (whole) {
    c.args.push_back(Text(start));
    c.args.push_back(Text(start + length));
  } else {
    c.args.push_back("--");
    c.args.push_back(startText);
    const Number end = platform::ParseNumber(startText, platform::NumberFormat{}) +
                       Number(static_cast<std::int64_t>(length));
    c.args.push_back(end.toText());
  }
  if (chance(0.5)) c.chunkNumbers = std::uniform_int_distribution<std::uint64_t>(1, 4000)(rng);
  return c;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& w : words) line += (line.empty() ? "" : " ") + w;
  return line;
}

TEST(BatchDifferential, SameBytesAsThePerNumberEngine) {
  const char* cases = std::getenv("CORVANIC_BATCH_CASES");
  const char* seed = std::getenv("CORVANIC_BATCH_SEED");
  const int count = cases != nullptr ? std::atoi(cases) : 150;
  std::mt19937_64 rng(seed != nullptr ? std::strtoull(seed, nullptr, 10) : 21);
  int batchTook = 0;
  for (int i = 0; i < count; ++i) {
    const Case c = RandomCase(rng);
    SCOPED_TRACE("case " + std::to_string(i) + ": " + Joined(c.args) + " chunk " +
                 std::to_string(c.chunkNumbers));
    headless::ScanOptions options;
    ASSERT_FALSE(headless::ParseScanOptions(c.args, options).has_value());
    const std::string endText = options.end.value_or("");
    const auto range = headless::ReadRange(options.start, endText);
    if (!range) continue;  // a range the run refuses (over 27 digits): the run reports it
    if (headless::BatchEngineCovers(PlanOf(options, range->startN, range->endN))) ++batchTook;
    if (std::getenv("CORVANIC_BATCH_TRACE") != nullptr) std::fprintf(stderr, "%d: %s\n", i, Joined(c.args).c_str());
    const Result fast = Scan(options, range->startN, range->endN, true, c.chunkNumbers);
    const Result slow = Scan(options, range->startN, range->endN, false, c.chunkNumbers);
    ASSERT_EQ(fast.end.kind, slow.end.kind);
    EXPECT_EQ(fast.end.error, slow.end.error);
    EXPECT_EQ(fast.end.counts.rows, slow.end.counts.rows);
    EXPECT_EQ(fast.end.counts.tested, slow.end.counts.tested);
    ASSERT_EQ(fast.rows.size(), slow.rows.size());
    ASSERT_TRUE(fast.rows == slow.rows);
  }
  std::printf("%d cases, %d on the batch engine\n", count, batchTook);
  // The table must exercise the fast path, not only its refusals.
  EXPECT_GT(batchTook, count / 4);
}

/// A list of numbers for a random option set: hard numbers, numbers near
/// 2^20, 2^64 and powers of ten, 27 digits, and lines the batch engine
/// leaves to the window (fractions, small and negative numbers). With the
/// Root window on, only numbers whose window the per-number engine takes
/// quickly.
std::vector<std::string> RandomList(std::mt19937_64& rng, bool root) {
  auto pick = [&rng](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
  };
  auto around = [&rng](unsigned __int128 centre, std::int64_t spread) {
    const std::int64_t d = std::uniform_int_distribution<std::int64_t>(-spread, spread)(rng);
    return d < 0 ? centre - static_cast<unsigned __int128>(-d) : centre + static_cast<unsigned __int128>(d);
  };
  std::uniform_int_distribution<int> digit(0, 9);
  std::vector<std::string> lines;
  for (int i = 0; i < 40; ++i) {
    const int kind = std::uniform_int_distribution<int>(0, root ? 2 : 6)(rng);
    if (kind == 0) {
      lines.push_back(Text(around(batch::kFirstCovered, 50)));
    } else if (kind == 1) {
      lines.push_back(root ? Text(around(1000000000, 100000)) : pick(kHardNumbers));
    } else if (kind == 2) {
      lines.push_back(pick({"1048575.5", "-7", "97", "1e7", "0001048583", "+1048583"}));
    } else if (kind == 3) {
      lines.push_back(pick(kHardNumbers));
    } else if (kind == 4) {
      lines.push_back(Text(around(static_cast<unsigned __int128>(1) << 64, 100)));
    } else if (kind == 5) {
      unsigned __int128 p = 1;
      const int e = std::uniform_int_distribution<int>(7, 26)(rng);
      for (int k = 0; k < e; ++k) p *= 10;
      lines.push_back(Text(around(p, 5)));
    } else {
      unsigned __int128 v = 1 + static_cast<unsigned>(digit(rng) % 9);
      for (int k = 0; k < 26; ++k) v = v * 10 + static_cast<unsigned>(digit(rng));
      lines.push_back(Text(v));
    }
  }
  return lines;
}

// Each line of a list gets the rows and the verdict of its own
// single-number run on a window, whichever of them the batch engine tests
// itself, for random option sets; a line whose run fails ends the list
// there, after the rows of the lines before it.
TEST(BatchDifferential, ListLinesAsTheirOwnRuns) {
  const char* cases = std::getenv("CORVANIC_BATCH_CASES");
  const char* seed = std::getenv("CORVANIC_BATCH_SEED");
  const int count = cases != nullptr ? std::max(1, std::atoi(cases) / 5) : 30;
  std::mt19937_64 rng(seed != nullptr ? std::strtoull(seed, nullptr, 10) : 23);
  const std::string input = (std::filesystem::temp_directory_path() /
                             ("corvanic-batch-list-" + std::to_string(getpid())))
                                .string();
  for (int i = 0; i < count; ++i) {
    // The options of a random case; its range is left out.
    Case c = RandomCase(rng);
    std::vector<std::string> args;
    for (const std::string& a : c.args) {
      if (a.rfind("--", 0) == 0 && a.size() > 2) args.push_back(a);
    }
    const bool root = std::find(args.begin(), args.end(), "--root") != args.end();
    const std::vector<std::string> lines = RandomList(rng, root);
    SCOPED_TRACE("case " + std::to_string(i) + ": " + Joined(args));

    std::string expected;
    std::string error;
    std::size_t lineNumber = 0;
    for (const std::string& line : lines) {
      ++lineNumber;
      std::vector<std::string> single = args;
      single.insert(single.end(), {"--", line});
      headless::ScanOptions options;
      ASSERT_FALSE(headless::ParseScanOptions(single, options).has_value());
      const auto range = headless::ReadRange(options.start, "");
      ASSERT_TRUE(range.has_value()) << line;
      const Result run = Scan(options, range->startN, range->endN, false, 0, 1);
      expected += run.rows;
      if (run.end.kind == headless::EndKind::Failed) {
        error = "line " + std::to_string(lineNumber) + ": " + run.end.error;
        break;
      }
    }
    std::string file;
    for (const std::string& line : lines) file += line + "\n";
    std::ofstream(input, std::ios::binary | std::ios::trunc) << file;

    // The options alone (a START the lines replace).
    std::vector<std::string> withStart = args;
    withStart.insert(withStart.end(), {"--", "0"});
    headless::ScanOptions options;
    ASSERT_FALSE(headless::ParseScanOptions(withStart, options).has_value());
    headless::NumberListPlan plan;
    plan.jobs = 2;
    plan.prepare = [&options](ui::Form1& form, const std::string& number) {
      headless::ScanOptions one = options;
      one.start = number;
      one.end.reset();
      headless::ApplyOptions(form, one);
    };
    plan.quiet = options.isSet(headless::ScanOption::Quiet);
    plan.lists = headless::ListsOption(options);
    plan.format = headless::FormatOption(options);
    plan.input = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(plan.input, 0);
    Collect sink;
    const headless::Outcome end = headless::RunNumberList(plan, sink);
    ::close(plan.input);
    EXPECT_EQ(end.error, error);
    ASSERT_EQ(sink.text.size(), expected.size());
    ASSERT_TRUE(sink.text == expected);
  }
  std::filesystem::remove(input);
}

// Blocks the engine hands back number by number: LogB unmasks every
// Carmichael number of the range, and the pseudoprime counter goes on
// across them as on windows alone. The window that takes a number over
// writes the run's lists in the run's form between the engine's rows, and
// a single number's run keeps its verdict row in the lists asked for.
TEST(BatchDifferential, HandedOverNumbersKeepTheirPlace) {
  const struct {
    std::vector<std::string> options;
    std::size_t leastPseudoprimes;
  } cases[] = {
      {{"--mode=first"}, 4},
      {{"--mode=first", "--lists=pseudoprimes"}, 4},
      {{"--mode=first", "--lists=composites,pseudoprimes", "--no-base6"}, 4},
      {{"--format=jsonl"}, 2},
      {{"--format=jsonl", "--lists=verdict,primes", "--mode=all"}, 2},
      {{"--format=jsonl", "--lists=pseudoprimes,primes", "--root"}, 2},
      {{"--lists=primes,verdict", "--", "1193221"}, 1},
      {{"--format=jsonl", "--lists=verdict,pseudoprimes", "--", "1193221"}, 1},
      {{"--format=jsonl", "--lists=verdict", "--", "1048583"}, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.options;
    if (std::find(args.begin(), args.end(), "--") == args.end()) {
      args.insert(args.end(), {"1082000", "1200000"});
    }
    SCOPED_TRACE(Joined(args));
    headless::ScanOptions options;
    ASSERT_FALSE(headless::ParseScanOptions(args, options));
    const auto range = headless::ReadRange(options.start, options.end.value_or(""));
    ASSERT_TRUE(range.has_value());
    // The ranges are the engine's, with numbers it hands over; a single
    // number is a window's run whichever engine the scan has.
    EXPECT_EQ(headless::BatchEngineCovers(PlanOf(options, range->startN, range->endN)),
              range->startN != range->endN);
    const Result fast = Scan(options, range->startN, range->endN, true, 5000);
    const Result slow = Scan(options, range->startN, range->endN, false, 5000);
    EXPECT_GE(fast.end.counts.rows[headless::kPseudoList], c.leastPseudoprimes);
    EXPECT_EQ(fast.end.counts.rows, slow.end.counts.rows);
    EXPECT_EQ(fast.end.counts.tested, slow.end.counts.tested);
    EXPECT_FALSE(slow.rows.empty());
    EXPECT_TRUE(fast.rows == slow.rows);
  }
}

// One worker takes every chunk in turn, so each goes on where the last
// ended and keeps its sieve: the places and counts of the sieve's primes
// must carry over exactly, over chunks that end inside a block, across a
// power of ten and a number whose chunk needs a larger sieve than the first.
TEST(BatchDifferential, ChunksThatFollowOnKeepTheSieve) {
  const struct {
    const char* first;
    const char* last;
    std::uint64_t chunk;
  } cases[] = {
      {"99999990001", "100000030000", 3001},      // across 10^11, the root growing
      {"3825123056546400001", "3825123056546420000", 0},  // the default chunk: one
      {"3825123056546400001", "3825123056546420000", 777},  // a pseudoprime among them
  };
  for (const auto& c : cases) {
    headless::ScanOptions options;
    ASSERT_FALSE(headless::ParseScanOptions({"--mode=all", c.first, c.last}, options));
    const Number first = platform::ParseNumber(c.first, platform::NumberFormat{});
    const Number last = platform::ParseNumber(c.last, platform::NumberFormat{});
    const Result fast = Scan(options, first, last, true, c.chunk, 1);
    const Result slow = Scan(options, first, last, false, c.chunk, 1);
    EXPECT_EQ(fast.end.counts.rows, slow.end.counts.rows) << c.first;
    EXPECT_TRUE(fast.rows == slow.rows) << c.first;
  }
}

}  // namespace
