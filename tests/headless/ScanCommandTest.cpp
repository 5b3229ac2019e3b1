// SPDX-License-Identifier: GPL-3.0-or-later
// The `scan` command end to end: the built program is run with arguments and
// its output, messages and exit status are compared with known results.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "headless/RunScan.h"

namespace {

using headlesstest::RunScan;
using Outcome = headlesstest::ScanResult;

TEST(ScanCommand, OneToThirtyWithDefaults) {
  const Outcome run = RunScan({"1", "30"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "composites\t1   :   \n"
            "primes\t2   :   \n"
            "primes\t3   :   \n"
            "composites\t4   :   \n"
            "primes\t5   :   \n"
            "composites\t6   :   \n"
            "primes\t7   :   1;\n"
            "composites\t8   :   2\n"
            "composites\t9   :   3\n"
            "composites\t10   :   4\n"
            "primes\t11   :   5;\n"
            "composites\t12   :   0\n"
            "primes\t13   :   1;\n"
            "composites\t14   :   2\n"
            "composites\t15   :   3\n"
            "composites\t16   :   4\n"
            "primes\t17   :   5;   2\n"
            "composites\t18   :   0\n"
            "primes\t19   :   1;   1\n"
            "composites\t20   :   2\n"
            "composites\t21   :   3\n"
            "composites\t22   :   4\n"
            "primes\t23   :   5;   2\n"
            "composites\t24   :   0\n"
            "composites\t25   :   1;\n"
            "composites\t26   :   2\n"
            "composites\t27   :   3\n"
            "composites\t28   :   4\n"
            "primes\t29   :   5;   2\n"
            "composites\t30   :   0\n");
  // The summary: 29 numbers of 2 or more, 10 primes, 20 composites.
  EXPECT_NE(run.err.find("29 numbers tested"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("10 primes, 20 composites"), std::string::npos) << run.err;
}

TEST(ScanCommand, SingleNumbers) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{"--mode=FIRST", "341"},
       "pseudoprimes\t341: B6=5; Prime Factors: 11 * 31; Perfect Squares: 18^2=324(-17), "
       "19^2=361(+20), Percentile=45.95\n"
       "verdict\tComposite\n"
       "composites\t341   :   5;   2   1   5   8   0\n"},
      {{"561"}, "verdict\tComposite\ncomposites\t561   :   3;\n"},
      {{"--no-logb", "97", ""}, "verdict\tPrime\nprimes\t97   :   1;\n"},
      {{"--no-fermat", "--root", "25"},
       "pseudoprimes\t25: B6=1; Prime Factors: 5 * 5; Perfect Squares: 5^2=25(0), "
       "6^2=36(+11), Percentile=0.00\n"
       "verdict\tComposite\n"
       "composites\t25   :   1;   1,   0\n"},
      {{"--quiet", "97"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    const Outcome run = RunScan(c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
}

TEST(ScanCommand, Certification) {
  // 341 passes "First"; trial division finds it composite.
  const Outcome run = RunScan({"--mode=first", "--no-logb", "--certify", "340", "342"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "composites\t340   :   4\n"
            "resistant\t341   :   5;\n"
            "composites\t341   :   5;\n"
            "composites\t342   :   0\n");
  const Outcome tooLong = RunScan({"--certify", "1", "1000000000000"});
  EXPECT_EQ(tooLong.status, 2);
  EXPECT_NE(tooLong.err.find("Numbers greater than 12 digits cannot be certified"),
            std::string::npos);
  EXPECT_EQ(tooLong.out, "");
}

TEST(ScanCommand, RunErrorsExitWithOne) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{std::string(28, '1')}, "Error: Numbers cannot exceed 27 digits.\n", ""},
      {{"", ""}, "Error: ", ""},
      {{"--logx=^a", "5", "8"}, "Error: ", ""},  // at 5, the first number sampled
      {{"--root", "--exp=0", "--no-logb", "--no-fermat", "23", "30"}, "Error: Division by zero\n",
       "primes\t23   :   5;\ncomposites\t24   :   0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    const Outcome run = RunScan(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
}

TEST(ScanCommand, UsageErrorsExitWithTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string quoted;  // what the message repeats
  };
  const std::vector<Case> cases = {
      {{"--frobnicate", "5"}, "frobnicate"},
      {{"--mode=sometimes", "5"}, "sometimes"},
      {{"--quiet"}, "START"},
      {{"1", "2", "3"}, "'3'"},
      {{"--bases"}, "bases"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    const Outcome run = RunScan(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.quoted), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  const Outcome help = RunScan({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--window"), std::string::npos);
}

TEST(ScanCommand, NegativeNumbersAreRangeBounds) {
  const Outcome run = RunScan({"-1", "2"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "composites\t-1   :   \ncomposites\t0   :   \ncomposites\t1   :   \n"
            "primes\t2   :   \n");
}

// The resume line of an interrupted run, run as printed, gives exactly the
// rows the interrupted run did not write: together the two outputs are one
// uninterrupted run's. The signals are raised by the program itself once the
// rows of the given number are written (CORVANIC_SCAN_TEST_SIGNALS), so
// each case stops at the same place every time.
TEST(ScanCommand, ResumeLineContinuesExactly) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string signals;
    int status;
    std::string resumeHas;  ///< a part of the resume line
  };
  const std::vector<Case> cases = {
      // The resume point is 28 digits long; END stays as typed.
      {"exponent-form end", {"999999999999999999999999990", "1e27"}, "INT@999999999999999999999999995",
       130, " 999999999999999999999999990 1e27"},
      // 1e12 is short enough to certify; its digits are not.
      {"certify to 1e12", {"--certify", "--mode=first", "999999999990", "1e12"},
       "TERM@999999999995", 143, "--from=999999999996 999999999990 1e12"},
      // Resumed at the last number, 721801 is still part of a range and is
      // certified (single-number mode would file it as a prime).
      {"at the last number", {"--certify", "721790", "721801"}, "HUP@721800", 129,
       "--from=721801 721790 721801"},
      {"negative bounds", {"--", "-10", "-1"}, "INT@-6", 130, "--from=-5 -- -10 -1"},
      {"fractional start", {"2.5", "40"}, "INT@10.5", 130, "--from=11.5 2.5 40"},
      {"options of the samplings", {"--logx=*3", "--root", "--window=.5-1.5", "--exp=2", "1000", "1100"},
       "INT@1050", 130, "'--logx=*3' --root --exp=2 --window=.5-1.5 --jobs=1 --from=1051 1000 1100"},
      // A second signal once 341 is written: the stop at once names 342,
      // the first number not written.
      {"stop at once inside a number", {"--mode=first", "--no-logb", "--certify", "330", "350"},
       "INT@341,TERM@341", 130, "--from=342 330 350"},
      // n^100 passes the range of a double from 1210 on, where each number
      // keeps the Root window of the number before (bounds of 10^-305 and
      // 2 * 10^-305 keep it to some 900 divisors): the resumed run replays
      // 1190 to 1250 without rows to have it.
      {"root window carried from number to number",
       {"--root", "--exp=0.01",
        "--window=." + std::string(304, '0') + "1-." + std::string(304, '0') + "2", "1190", "1300"},
       "INT@1250", 130, "--from=1251 1190 1300"},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    c.args.insert(c.args.begin(), "--jobs=1");
    const Outcome whole = RunScan(c.args);
    ASSERT_EQ(whole.status, 0) << whole.err;
    headlesstest::RunOptions hook;
    hook.set = {"CORVANIC_SCAN_TEST_SIGNALS=" + c.signals};
    const Outcome first = RunScan(c.args, hook);
    EXPECT_EQ(first.status, c.status) << first.err;
    const std::string line = headlesstest::ResumeLine(first.err);
    EXPECT_NE(line.find(c.resumeHas), std::string::npos) << first.err;
    EXPECT_LT(first.out.size(), whole.out.size());
    const Outcome rest = headlesstest::RunShellLine(line);
    EXPECT_EQ(rest.status, 0) << rest.err;
    EXPECT_EQ(first.out + rest.out, whole.out);
  }
}

TEST(ScanCommand, InterruptedAtTheLastNumberLeavesNothingToResume) {
  headlesstest::RunOptions hook;
  hook.set = {"CORVANIC_SCAN_TEST_SIGNALS=INT@1000003"};
  const Outcome run = RunScan({"--jobs=1", "1000000", "1000003"}, hook);
  EXPECT_EQ(run.status, 130);
  EXPECT_EQ(run.err, "Interrupted after the last number; nothing is left to scan.\n");
  EXPECT_EQ(run.out, RunScan({"1000000", "1000003"}).out);
}

// Signals from outside: the rows filed so far are written, and the run ends
// with a resume line and 128 + the signal. Two signals at once (as `timeout`
// sends its SIGTERM twice, when the two do not merge into one) end the run
// at once, with a resume line all the same and the first signal's status.
TEST(ScanCommand, SignalsEndTheRunWithItsRowsWritten) {
  using std::chrono::milliseconds;
  struct Case {
    const char* name;
    std::vector<std::pair<milliseconds, int>> signals;
    int status;
    std::string says;
    int otherStatus = -1;  ///< also right
  };
  const std::vector<Case> cases = {
      {"SIGINT", {{milliseconds(300), SIGINT}}, 130, "Interrupted. To continue:\n"},
      {"SIGTERM", {{milliseconds(300), SIGTERM}}, 143, "Interrupted. To continue:\n"},
      {"SIGHUP", {{milliseconds(300), SIGHUP}}, 129, "Interrupted. To continue:\n"},
      // Sent while the program is stopped, both arrive before it goes on;
      // which of the two is the second is the kernel's choice.
      {"two at once",
       {{milliseconds(300), SIGSTOP},
        {milliseconds(300), SIGTERM},
        {milliseconds(300), SIGINT},
        {milliseconds(300), SIGCONT}},
       130,
       " was not finished. To continue:\n",
       143},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    headlesstest::RunOptions from;
    from.signals = c.signals;
    const Outcome run = RunScan({"--jobs=1", "--certify", "999000000000", "999999999999"}, from);
    EXPECT_TRUE(run.status == c.status || run.status == c.otherStatus) << run.status << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    ASSERT_FALSE(run.out.empty());
    EXPECT_TRUE(run.out.ends_with("\n"));
    // The last row written is the one of the number before the resume point.
    std::istringstream words(headlesstest::ResumeLine(run.err));
    std::string word, from_;
    while (words >> word) {
      if (word.starts_with("--from=")) from_ = word.substr(7);
    }
    ASSERT_FALSE(from_.empty()) << run.err;
    const std::string last = run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1);
    const std::string number = last.substr(last.find('\t') + 1, 12);
    EXPECT_EQ(std::stoll(number) + 1, std::stoll(from_)) << last;
  }
}

// Rows are written while the run goes on (at least every 100 ms), not only
// when a large buffer is full: the run, far too long to end by itself, is
// interrupted as soon as its first rows arrive. The time limit only guards
// against a hang.
TEST(ScanCommand, RowsArriveWhileTheRunGoesOn) {
  headlesstest::RunOptions watch;
  watch.signals = {{std::chrono::milliseconds(0), SIGINT}};
  watch.limit = std::chrono::seconds(120);
  const Outcome run = RunScan({"--root", "100000000000000000000000000", "100000000000000000000100000"},
                              watch);
  EXPECT_FALSE(run.timedOut);
  EXPECT_TRUE(run.outputWhileRunning);
  EXPECT_EQ(run.status, 130) << run.err;
}

// A failed write ends the run at once with a message and status 1; a closed
// pipe ends it quietly, as SIGPIPE does.
TEST(ScanCommand, FailedWritesEndTheRun) {
  for (const auto target : {headlesstest::Stdout::Full, headlesstest::Stdout::Closed}) {
    SCOPED_TRACE(target == headlesstest::Stdout::Full ? "/dev/full" : "closed");
    headlesstest::RunOptions to;
    to.out = target;
    const Outcome run = RunScan({"1", "2000000"}, to);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("Error: cannot write the results: ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find("numbers tested"), std::string::npos) << run.err;
  }
  const Outcome piped = headlesstest::RunShellLine(
      std::string("'") + CORVANIC_PROGRAM + "' scan 1 1000000000 | head -1; echo \"${PIPESTATUS[0]}\"");
  EXPECT_EQ(piped.out, "composites\t1   :   \n141\n");
  EXPECT_EQ(piped.err, "");
}

}  // namespace
