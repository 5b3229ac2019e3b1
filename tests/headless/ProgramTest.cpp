// SPDX-License-Identifier: GPL-3.0-or-later
// The program itself without a display: --help and --version answer
// anywhere, and the window says in one line that it needs a display instead
// of aborting.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless/RunScan.h"

namespace {

using headlesstest::RunOptions;
using headlesstest::RunProgram;

RunOptions NoDisplay() {
  RunOptions options;
  options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  options.limit = std::chrono::seconds(10);
  return options;
}

TEST(Program, HelpAndVersionNeedNoDisplay) {
  const auto help = RunProgram({"--help"}, NoDisplay());
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_NE(help.out.find(std::string(CORVANIC_PROGRAM) + " scan [OPTIONS] START [END]\n"),
            std::string::npos)
      << help.out;
  EXPECT_NE(help.out.find("window"), std::string::npos) << help.out;
  const auto version = RunProgram({"--version"}, NoDisplay());
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_TRUE(version.out.starts_with("corvanictest 0.")) << version.out;
  EXPECT_EQ(version.out, RunProgram({"scan", "--version"}, NoDisplay()).out);
  // An answer that cannot be written is no success.
  RunOptions full = NoDisplay();
  full.out = headlesstest::Stdout::Full;
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"--help"}, std::vector<std::string>{"scan", "--version"}}) {
    SCOPED_TRACE(words.back());
    const auto lost = RunProgram(words, full);
    EXPECT_EQ(lost.status, 1);
    EXPECT_EQ(lost.err, "Error: cannot write to stdout: No space left on device\n");
  }
}

TEST(Program, TheWindowWithoutADisplaySaysSo) {
  const std::string line = std::string(CORVANIC_PROGRAM) +
                           ": cannot open the window without a display; run it under 'xvfb-run -a " +
                           CORVANIC_PROGRAM + "', or use '" + CORVANIC_PROGRAM +
                           " scan' on the terminal\n";
  const auto none = RunProgram({}, NoDisplay());
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, line);
  EXPECT_EQ(none.out, "");
  // A display that does not answer: Qt's own warnings, then the same line.
  RunOptions broken = NoDisplay();
  broken.set = {"DISPLAY=:9173", "QT_QPA_PLATFORM=xcb"};
  const auto unanswered = RunProgram({}, broken);
  EXPECT_EQ(unanswered.status, 1);
  EXPECT_TRUE(unanswered.err.ends_with(line)) << unanswered.err;
}

}  // namespace
