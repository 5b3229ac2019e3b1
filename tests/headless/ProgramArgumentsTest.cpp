// SPDX-License-Identifier: GPL-3.0-or-later
// The window takes no arguments: a mistyped command or an option of its own
// is a usage error, with a display present, instead of a window that opens.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless/RunScan.h"

namespace {

using headlesstest::RunOptions;
using headlesstest::RunProgram;

TEST(ProgramArguments, AnyButScanHelpOrVersionIsAUsageError) {
  RunOptions withDisplay;
  withDisplay.set = {"QT_QPA_PLATFORM=offscreen"};
  withDisplay.limit = std::chrono::seconds(20);  // a window that opened would be killed here
  const std::string program = CORVANIC_PROGRAM;
  const struct {
    std::vector<std::string> words;
    std::string named;  ///< the word the message names
  } cases[] = {
      {{"sacn", "1", "100"}, "sacn"},
      {{"-V"}, "-V"},
      {{"--versio"}, "--versio"},
      {{"1", "100"}, "1"},
      {{"--help", "scan"}, "scan"},
      {{"--version", "--help"}, "--help"},
      {{""}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words.front());
    const auto run = RunProgram(c.words, withDisplay);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, program + ": unknown argument '" + c.named + "'; the window takes no arguments\n" +
                           "Try '" + program + " --help' for more information.\n");
  }
  // The message shows what was typed, its control characters spelled out.
  const auto typed = RunProgram({"sc\x1b" "an"}, withDisplay);
  EXPECT_EQ(typed.status, 2);
  EXPECT_NE(typed.err.find("'sc\\x1Ban'"), std::string::npos) << typed.err;
}

}  // namespace
