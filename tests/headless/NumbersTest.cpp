// SPDX-License-Identifier: GPL-3.0-or-later
// Lists of numbers (--numbers=FILE): every line gets the rows of `scan N`
// with the same options, in input order on any number of workers; a line
// that is not a number ends the run as a bad range does; a killed run with
// a checkpoint goes on to the bytes of one run.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "headless/NumberList.h"
#include "headless/RunScan.h"

namespace {

using headlesstest::ReadWholeFile;
using headlesstest::RunScan;
using headlesstest::RunShellLine;

// Builds a path and creates nothing. The process id keeps two test processes that run at once
// apart, while the same name gives the same path throughout one process, so each test picks names
// of its own and removes its files at the end.
std::string Temp(const std::string& name) {
  return (std::filesystem::temp_directory_path() /
          ("corvanic-numbers-" + std::to_string(getpid()) + "-" + name))
      .string();
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and a run
// started next reads the whole text. Binary mode keeps the bytes as given, and an existing file is
// replaced.
void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Only the ends are trimmed and only the text from # on is dropped. "1 2" keeps its inner space
// and "1e5" stays as written, so whether the rest is a number is left to the scan.
TEST(NumberLineText, TrimsAndDropsComments) {
  struct Case {
    const char* line;
    const char* text;
  };
  const Case cases[] = {
      {"97", "97"},        {"  97\t", "97"},     {"97\r", "97"},   {"", ""},
      {"   ", ""},         {"# a table", ""},    {"  # x", ""},    {"561 # Carmichael", "561"},
      {"1 2", "1 2"},      {"-5", "-5"},         {"\t1e5 ", "1e5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(headless::NumberLineText(c.line), c.text);
  }
}

TEST(Numbers, EachLineGetsTheRowsOfItsOwnScan) {
  // Lines of every kind: primes, composites, pseudoprimes, numbers below 2
  // and up to 6, fractions, 27 digits, blanks and comments; a number twice
  // in a row (its verdict must come again).
  const std::vector<std::string> lines = {
      "# candidates",  "97",  "97", "561", "", "1", "0", "-7", "2", "4", "6", "9", "6",
      "  25  # a square", "1.5", "341", "13\r", "840000000003661000000000091",
      "999999999999999999999999999", "1105", "3"};
  std::string file;
  // The texts that remain after trimming, in file order: the comment and the blank line drop out,
  // "  25  # a square" becomes "25" and "13\r" becomes "13", which leaves 19 numbers from 21
  // lines.
  std::vector<std::string> numbers;
  for (const std::string& line : lines) {
    file += line + "\n";
    if (const std::string text = headless::NumberLineText(line); !text.empty()) {
      numbers.push_back(text);
    }
  }
  const std::string input = Temp("input");
  Write(input, file);

  const std::vector<std::vector<std::string>> optionSets = {
      {},
      // Small numbers reach the factor report, which shows the Base 6 text.
      {"--no-fermat", "--logx=*10"},
      {"--root", "--exp=2", "--window=.9-1.1"},
      {"--certify", "--mode=all", "--bases=3"},
      {"--no-base6", "--no-logb", "--root"},
      {"--format=jsonl", "--lists=verdict,pseudoprimes,composites"},
  };
  for (const auto& options : optionSets) {
    SCOPED_TRACE(options.empty() ? "defaults" : options.front() + " ...");
    std::string expected;
    for (const std::string& number : numbers) {
      std::vector<std::string> args = options;
      // The -- ends the options, so that "-7" is read as a number.
      args.insert(args.end(), {"--", number});
      const auto single = RunScan(args);
      ASSERT_EQ(single.status, 0) << number << ": " << single.err;
      expected += single.out;
    }
    // One worker gives the plain order. With three, a later line may be finished before an earlier
    // one, and the output must still be the same bytes.
    for (const char* jobs : {"--jobs=1", "--jobs=3"}) {
      SCOPED_TRACE(jobs);
      std::vector<std::string> args = options;
      args.insert(args.end(), {jobs, "--numbers=" + input});
      const auto list = RunScan(args);
      ASSERT_EQ(list.status, 0) << list.err;
      EXPECT_EQ(list.out, expected);
    }
  }
  std::filesystem::remove(input);
}

// The expected message is taken from a run on the bad text alone, so a list must refuse a line in
// the same words, with only "line N: " put in front.
TEST(Numbers, ALineThatIsNoNumberEndsTheRunWithItsLineNumber) {
  const std::string input = Temp("bad");
  // One digit more than the 27 that the longest accepted number has.
  const std::string tooLong(28, '7');
  struct Case {
    const char* name;
    std::string file;
    std::string bad;          ///< the line the run refuses
    std::string before;       ///< the numbers before it
    std::string lineNumber;
  };
  const Case cases[] = {
      {"a word", "7\n\n# x\nabc\n11\n", "abc", "7", "4"},
      {"too many digits", tooLong + "\n7\n", tooLong, "", "1"},
      {"28 characters with a leading zero", "7\n0" + std::string(27, '1') + "\n",
       "0" + std::string(27, '1'), "7", "2"},
      {"after a number on the same line", "7\n11 13\n", "11 13", "7", "2"},
      // Bytes that are not UTF-8 read as the same argument would.
      {"not UTF-8", "7\n1\xff\n", "1\xff", "7", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(input, c.file);
    const auto single = RunScan({c.bad});
    ASSERT_EQ(single.status, 1);
    // Skips the 7 characters of "Error: " and keeps everything up to the end of stderr, so the
    // list's run must match the line break after the message too.
    const std::string message = single.err.substr(single.err.find("Error: ") + 7);
    for (const char* jobs : {"--jobs=1", "--jobs=2"}) {
      SCOPED_TRACE(jobs);
      const auto list = RunScan({jobs, "--numbers=" + input});
      EXPECT_EQ(list.status, 1);
      // Numbers before the bad line keep their rows, and those after it, such as the 11 behind
      // "abc", get none, even when a second worker is there to take them. With nothing before it
      // the output must be empty.
      EXPECT_EQ(list.out, c.before.empty() ? "" : RunScan({c.before}).out);
      EXPECT_NE(list.err.find("Error: line " + c.lineNumber + ": " + message), std::string::npos)
          << list.err;
    }
  }
  std::filesystem::remove(input);
}

TEST(Numbers, WrongCombinationsAreUsageErrors) {
  const std::string input = Temp("usage");
  Write(input, "7\n");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--numbers="}, "Missing file name for --numbers (- reads stdin)."},
      {{"--numbers=" + input, "5"}, "not from the command line: '5'."},
      {{"--numbers=" + input, "--from=3"}, "--numbers does not go with --from or --part"},
      {{"--numbers=" + input, "--part=1/2"}, "--numbers does not go with --from or --part"},
      {{"--numbers=-", "--output=" + Temp("o"), "--checkpoint=" + Temp("c")},
       "--checkpoint needs --numbers=FILE: stdin cannot be read again."},
      {{"--numbers=" + Temp("missing")},
       "cannot read the numbers '" + Temp("missing") + "': No such file"},
      {{"--numbers=" + input, "--output=" + input},
       "--output '" + input + "' and --numbers '" + input + "' name the same file"},
      {{"--numbers=/"}, "cannot read the numbers '/': Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const auto run = RunScan(c.args);
    // Status 2 marks a command line or input file that is refused before any work; a bad line
    // inside a readable list gives 1.
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  EXPECT_EQ(ReadWholeFile(input), "7\n");  // the list is left as it was
  std::filesystem::remove(input);
}

TEST(Numbers, StdinAndTheSummary) {
  const std::string summary = Temp("summary.json");
  // The doubled backslashes leave \n for printf, which turns it into line breaks, so the scan
  // reads four lines: three numbers and a comment.
  const auto run = RunShellLine("printf '97\\n# x\\n561\\n1\\n' | " + std::string(CORVANIC_PROGRAM) +
                                " scan --jobs=2 --numbers=- --summary=" + summary);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, RunScan({"97"}).out + RunScan({"561"}).out + RunScan({"1"}).out);
  const std::string json = ReadWholeFile(summary);
  // One prime and two composites add up to the three numbers, and the comment line is counted
  // nowhere. The tested count is one lower than that sum.
  EXPECT_NE(json.find("{\"primes\": 1, \"composites\": 2, \"ignored\": 0, \"resistant\": 0, "
                      "\"pseudoprimes\": 0, \"tested\": 2, "),
            std::string::npos)
      << json;
  // The order here is not that of the command line, where --numbers comes before --summary.
  EXPECT_NE(json.find("\"options\": [\"--jobs=2\", \"--summary=" + summary +
                      "\", \"--numbers=-\"]"),
            std::string::npos)
      << json;
  std::filesystem::remove(summary);
}

TEST(Numbers, ASlowInputHoldsNoRowBackAndAnInterruptEndsTheWait) {
  // The second line comes 3 s after the first: the first line's rows are
  // written meanwhile, and Ctrl+C then ends the run at once.
  headlesstest::RunOptions options;
  options.signals = {{std::chrono::milliseconds(200), SIGINT}};
  // Shorter than the 3 s sleep, so a run that waits for the second line after the interrupt hits
  // the limit and fails the timedOut check.
  options.limit = std::chrono::seconds(2);
  // With exec the scan takes over bash's own process, so the signal reaches it and not a waiting
  // shell. The word after the script becomes $0, the program to run.
  const auto run = headlesstest::RunCommand(
      {"/bin/bash", "-c",
       "exec \"$0\" scan --numbers=- < <(echo 97; sleep 3; echo 561)", CORVANIC_PROGRAM},
      options);
  EXPECT_FALSE(run.timedOut);
  // 128 plus 2, the number of SIGINT.
  EXPECT_EQ(run.status, 130);
  EXPECT_EQ(run.out, RunScan({"97"}).out);
  EXPECT_NE(run.err.find("Interrupted after line 1 of '-'"), std::string::npos) << run.err;
}

TEST(Numbers, AKilledRunGoesOnFromItsCheckpoint) {
  // 27-digit numbers from a seeded generator: enough work for the kills to
  // fall inside the run.
  std::mt19937_64 random(23);
  std::string file;
  for (int i = 0; i < 60000; ++i) {
    // 8 digits and then 19, neither part with a leading zero, make 27. The largest second part is
    // 10^19 - 1, which still fits in 64 bits.
    file += std::to_string(10000000 + random() % 90000000) +
            std::to_string(1000000000000000000ULL + random() % 9000000000000000000ULL) + "\n";
    // Lines without a number, two per thousand, make the count of lines done differ from the count
    // of numbers done, so a resume that mixes them up lands on the wrong line.
    if (i % 1000 == 0) file += "# block\n\n";
  }
  const std::string input = Temp("long");
  const std::string rows = Temp("rows");
  const std::string checkpoint = Temp("ckpt");
  Write(input, file);
  const std::string program = CORVANIC_PROGRAM;
  const std::string whole = RunScan({"--jobs=3", "--numbers=" + input}).out;
  // Without this, two empty outputs would pass the comparison at the end.
  ASSERT_FALSE(whole.empty());

  // KILL cannot be caught, so the run leaves its files as they are at that moment; INT can be
  // caught and lets the run end by itself.
  for (const char* signal : {"KILL", "INT"}) {
    SCOPED_TRACE(signal);
    // Files left by the round before would make this one go on from a finished run.
    std::filesystem::remove(rows);
    std::filesystem::remove(checkpoint);
    const std::string command = program + " scan --jobs=3 --numbers=" + input +
                                " --output=" + rows + " --checkpoint=" + checkpoint;
    // Killed twice, then run to the end.
    for (const char* after : {"0.15", "0.3"}) {
      // The second pass uses the same command and so starts from what the first left behind. The
      // variable is set for timeout, which hands it on to the scan; the last run goes without it.
      const auto killed = RunShellLine("CORVANIC_CHECKPOINT_EVERY_MS=20 timeout -s " +
                                       std::string(signal) + " " + after + " " + command);
      // A run stopped by timeout and one that finished early both pass; status 1, an error such as
      // a checkpoint that does not fit the input, does not.
      EXPECT_NE(killed.status, 1) << killed.err;
    }
    const auto rest = RunShellLine(command);
    ASSERT_EQ(rest.status, 0) << rest.err;
    // Compared inside EXPECT_TRUE so that a failure does not print both texts, which hold the rows
    // of 60000 numbers.
    EXPECT_TRUE(ReadWholeFile(rows) == whole) << "the rows differ from one run's";
  }
  for (const std::string& path : {input, rows, checkpoint}) std::filesystem::remove(path);
}

}  // namespace
