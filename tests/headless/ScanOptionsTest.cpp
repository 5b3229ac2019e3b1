// SPDX-License-Identifier: GPL-3.0-or-later
// The option table of the scan command: how arguments are read, what each
// option sets in the window, and the options the resume line repeats.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless/ScanOptions.h"
#include "support/FreshWindow.h"

namespace {

using headless::ParseScanOptions;
using headless::ScanOption;
using headless::ScanOptions;

TEST(ScanOptions, ReadsArgumentsAsTheyAreTyped) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string start;
    std::optional<std::string> end;
    std::optional<std::string> logx;  ///< the value of --logx
  };
  const std::vector<Case> cases = {
      {"negative numbers are positions", {"-5", "-.5"}, "-5", "-.5", {}},
      {"after --, anything is a position", {"--", "--logx", "-x"}, "--logx", "-x", {}},
      {"a lone dash is a position", {"-", "--quiet"}, "-", {}, {}},
      {"a value after =", {"--logx=*3", "7"}, "7", {}, "*3"},
      {"a value that looks like a number below zero", {"--logx", "-5", "3"}, "3", {}, "-5"},
      {"a value that looks like an option", {"--logx", "--quiet", "3"}, "3", {}, "--quiet"},
      {"one dash spells the same option", {"-logx=^3", "3", ""}, "3", "", "^3"},
      {"the last of two values", {"--logx=1", "--logx=2", "3"}, "3", {}, "2"},
      {"options after the numbers", {"3", "4", "--logx="}, "3", "4", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanOptions options;
    const auto problem = ParseScanOptions(c.args, options);
    ASSERT_FALSE(problem) << *problem;
    EXPECT_EQ(options.start, c.start);
    EXPECT_EQ(options.end, c.end);
    EXPECT_EQ(options.value(ScanOption::Logx), c.logx);
  }
}

TEST(ScanOptions, ProblemsQuoteWhatWasTyped) {
  struct Case {
    std::vector<std::string> args;
    std::string problem;
  };
  const std::vector<Case> cases = {
      {{"--frobnicate", "5"}, "Unknown option 'frobnicate'."},
      {{"--aa", "-bb", "5"}, "Unknown options: aa, bb."},
      {{"---x", "5"}, "Unknown option '-x'."},
      {{"--QUIET", "5"}, "Unknown option 'QUIET'."},
      // A missing or unexpected value is told before unknown names.
      {{"--aa", "--bases"}, "Missing value after '--bases'."},
      {{"--quiet=1", "5"}, "Unexpected value after '--quiet'."},
      {{"--mode=sometimes", "5"}, "Unknown mode 'sometimes' (use auto, all or first)."},
      {{"--from=x", "5"}, "Not a number for --from: 'x'."},
      {{"--jobs=1024", "5"}, ""},  // the most workers
      {{"--jobs=1025", "5"}, "Invalid --jobs '1025' (use a whole number from 1 to 1024, or all)."},
      {{"--quiet"}, "Missing START."},
      {{"1", "2", "3"}, "Too many numbers: '3' after START and END."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    ScanOptions options;
    const auto problem = ParseScanOptions(c.args, options);
    EXPECT_EQ(problem.value_or(""), c.problem);
  }
  ScanOptions options;
  ASSERT_FALSE(ParseScanOptions({"\xE2\x82" "5"}, options));
  EXPECT_EQ(options.start, "\uFFFD\uFFFD" "5");
  // --help wins over everything but a problem of reading.
  ASSERT_FALSE(ParseScanOptions({"--version", "--help"}, options));
  EXPECT_EQ(options.action, headless::ScanAction::Help);
}

// Every option that sets a control reaches it, through the control's setter
// (its handler runs: unchecking Fermat disables the bases field).
using ApplyOptions = testsupport::FreshWindowTest;

TEST_F(ApplyOptions, EachOptionSetsItsControl) {
  ScanOptions options;
  ASSERT_FALSE(ParseScanOptions({"--no-base6", "--no-fermat", "--mode=FIRST", "--bases=7",
                                 "--certify", "--no-logb", "--logb=e", "--logx=*3", "--root",
                                 "--exp=2", "--window=1-2", "--from=12", "10", "20"},
                                options));
  headless::ApplyOptions(form, options);
  EXPECT_EQ(form.txStart.text(), "10");
  EXPECT_EQ(form.txEnd.text(), "20");
  EXPECT_FALSE(form.ckBase6.checked());
  EXPECT_FALSE(form.ckFermat.checked());
  EXPECT_FALSE(form.txBases.enabled());
  EXPECT_EQ(form.cbCorvanic.listIndex(), 2);
  EXPECT_EQ(form.txBases.text(), "7");
  EXPECT_TRUE(form.ckCertify.checked());
  EXPECT_FALSE(form.ckLog.checked());
  EXPECT_EQ(form.txLogB.text(), "e");
  EXPECT_EQ(form.txLogx.text(), "*3");
  EXPECT_TRUE(form.ckCube.checked());
  EXPECT_EQ(form.txExp.text(), "2");
  EXPECT_EQ(form.txCubeRoot.text(), "1-2");
  ASSERT_TRUE(form.state.fromN);
  EXPECT_EQ(form.state.fromN->toText(), "12");
}

// The resume line repeats every option of the run but --from, which it
// sets anew; read back, the words give the same options.
TEST(ScanOptions, ResumeArgumentsRepeatTheRun) {
  ScanOptions options;
  ASSERT_FALSE(ParseScanOptions({"--quiet", "--from=3", "--window", "-1-2", "--root", "--mode=all",
                                 "--bases=", "1", "9"},
                                options));
  const std::vector<std::string> words = headless::ResumeArguments(options, "-4");
  EXPECT_EQ(words, (std::vector<std::string>{"--mode=all", "--bases=", "--root", "--window=-1-2",
                                             "--from=-4", "--quiet"}));
  std::vector<std::string> again = words;
  again.insert(again.end(), {"1", "9"});
  ScanOptions read;
  ASSERT_FALSE(ParseScanOptions(again, read));
  options.given[ScanOptions::Index(ScanOption::From)] = "-4";
  EXPECT_EQ(read.given, options.given);
}

}  // namespace
