// The `scan` command end to end: the built program is run with arguments and
// its output, messages and exit status are compared with known results.

#include <gtest/gtest.h>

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

// Ctrl+C: the number under test is finished, and the resume command line
// continues the run where it stopped, over the original range texts.
TEST(ScanCommand, InterruptTellsHowToResume) {
  const Outcome run = RunScan({"--quiet", "--mode=all", "--jobs=1", "1000", "100000000000"},
                              std::chrono::milliseconds(300));
  ASSERT_EQ(run.status, 130) << run.err;
  const std::string marker = " scan --mode=all --quiet --from=";
  const std::size_t at = run.err.find(marker);
  ASSERT_NE(at, std::string::npos) << run.err;
  std::istringstream rest(run.err.substr(at + marker.size()));
  std::string from, jobs, start, end;
  rest >> from >> jobs >> start >> end;
  EXPECT_GT(std::stoll(from), 1000);
  EXPECT_EQ(jobs, "--jobs=1");
  EXPECT_EQ(start, "1000");
  EXPECT_EQ(end, "100000000000");
}

}  // namespace
