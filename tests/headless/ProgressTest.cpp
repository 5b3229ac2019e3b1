// SPDX-License-Identifier: GPL-3.0-or-later
// The status line on a terminal: the fraction done and the time left, shown
// whether the rows go to the terminal, to a pipe or to --output; cleared
// before rows that share its terminal; the counts after an interrupted run.
// Without a terminal stderr carries none of it. The terminal is a
// pseudo-terminal that python3's pty module opens.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "headless/Progress.h"
#include "headless/RunScan.h"

namespace {

using headlesstest::ReadWholeFile;
using headlesstest::RunCommand;
using headlesstest::RunOptions;
using headlesstest::RunScan;

TEST(ProgressText, FractionAndTimeLeft) {
  struct Case {
    double done, count, seconds;
    const char* text;
  };
  const Case cases[] = {
      {0, 100, 5, "0.0%"},                // nothing done: no estimate
      {10, 100, 0, "10.0%"},
      {50, 100, 10, "50.0%  10s left"},
      {1, 3, 1, "33.3%  2s left"},
      {999, 1000, 1, "99.9%  1s left"},  // a part of a second left shows as 1s
      {9999, 10000, 1, "99.9%  1s left"},  // never 100.0% before the end
      {100, 100, 7, "100.0%  0s left"},
      {1, 2, 65, "50.0%  1m05s left"},
      {1, 2, 3599, "50.0%  59m59s left"},
      {1, 2, 3725, "50.0%  1h02m left"},
      {1, 1e6, 1, "0.0%  11d13h left"},
      {1, 1e27, 1, "0.0%  >99d left"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(headless::ProgressText(c.done, c.count, c.seconds), c.text);
  }
}

// Runs the command with stderr on a pseudo-terminal and stdout to the file
// argv[1], or to the same terminal when it is "-"; prints what the terminal
// received (output post-processing off, so "\n" stays "\n") and exits with
// the command's status.
constexpr const char* kOnTerminal = R"(
import os, pty, subprocess, sys, termios
master, slave = pty.openpty()
attrs = termios.tcgetattr(slave)
attrs[1] &= ~termios.OPOST
termios.tcsetattr(slave, termios.TCSANOW, attrs)
out = slave if sys.argv[1] == '-' else open(sys.argv[1], 'wb')
child = subprocess.Popen(sys.argv[2:], stdin=subprocess.DEVNULL, stdout=out, stderr=slave)
os.close(slave)
seen = b''
while True:
    try:
        chunk = os.read(master, 65536)
    except OSError:
        break
    if not chunk:
        break
    seen += chunk
status = child.wait()
sys.stdout.buffer.write(seen)
sys.exit(status if status >= 0 else 128 - status)
)";

headlesstest::ScanResult OnTerminal(const std::string& stdoutTo,
                                    const std::vector<std::string>& args,
                                    const RunOptions& options = {}) {
  std::vector<std::string> words = {"/usr/bin/python3", "-c", kOnTerminal, stdoutTo,
                                    CORVANIC_PROGRAM, "scan"};
  words.insert(words.end(), args.begin(), args.end());
  return RunCommand(words, options);
}

/// The lines as the terminal shows them: in each, what follows its last
/// carriage return, the erase sequences taken out.
std::vector<std::string> Visible(const std::string& screen) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin < screen.size()) {
    const std::size_t end = std::min(screen.find('\n', begin), screen.size());
    std::string line = screen.substr(begin, end - begin);
    if (const std::size_t cr = line.rfind('\r'); cr != std::string::npos) line.erase(0, cr + 1);
    for (std::size_t at; (at = line.find("\x1b[K")) != std::string::npos;) line.erase(at, 3);
    lines.push_back(line);
    begin = end + 1;
  }
  return lines;
}

/// The status lines drawn, in order.
std::vector<std::string> StatusLines(const std::string& screen) {
  static const std::regex status(
      "\r([0-9]+  tested [0-9]+  [0-9]+/s  [0-9]+\\.[0-9]%(  [0-9dhms>]+ left)?)\x1b\\[K");
  std::vector<std::string> found;
  for (std::sregex_iterator it(screen.begin(), screen.end(), status), end; it != end; ++it) {
    found.push_back((*it)[1]);
  }
  return found;
}

double Percent(const std::string& line) {
  const std::size_t at = line.find('%');
  return std::stod(line.substr(line.rfind(' ', at) + 1));
}

std::string Temp(const std::string& name) {
  return (std::filesystem::temp_directory_path() /
          ("corvanic-progress-" + std::to_string(getpid()) + "-" + name))
      .string();
}

TEST(ProgressLine, ShowsTheFractionAndTheTimeLeftWhereverTheRowsGo) {
  const std::string rows = Temp("rows");
  struct Case {
    const char* name;
    std::string stdoutTo;  ///< "-": the terminal
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"one worker, rows to a file through stdout", rows,
       {"--jobs=1", "--lists=primes", "1", "4000000"}},
      {"several workers, rows to a file through stdout", rows,
       {"--jobs=2", "--lists=primes", "1", "6000000"}},
      {"rows to --output, stdout on the terminal", "-",
       {"--jobs=1", "--output=" + rows, "1", "4000000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = OnTerminal(c.stdoutTo, c.args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> status = StatusLines(run.out);
    ASSERT_FALSE(status.empty()) << run.out.substr(0, 2000);
    double last = 0;
    for (const std::string& line : status) {
      SCOPED_TRACE(line);
      const double percent = Percent(line);
      EXPECT_GE(percent, last);
      EXPECT_LT(percent, 100.0);
      last = percent;
    }
    EXPECT_NE(status.back().find(" left"), std::string::npos);
    // Cleared at the end: the terminal then shows the counts line alone.
    const std::vector<std::string> shown = Visible(run.out);
    ASSERT_EQ(shown.size(), 1u) << run.out.substr(run.out.size() -
                                                   std::min<std::size_t>(run.out.size(), 2000));
    EXPECT_NE(shown[0].find(" numbers tested; rows: "), std::string::npos) << shown[0];
  }
  std::filesystem::remove(rows);
}

TEST(ProgressLine, AListCountsItsLines) {
  std::string numbers;
  for (int i = 0; i < 100000; ++i) numbers += std::to_string(1000000007LL * (i + 1)) + "\n";
  const std::string input = Temp("numbers");
  std::ofstream(input) << numbers;
  // With more bases than the batch engine takes every line is a run of its
  // own on the window, slow enough for status lines.
  const auto run =
      OnTerminal(Temp("rows"), {"--jobs=1", "--bases=1001", "--no-logb", "--numbers=" + input});
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(std::regex_search(run.out, std::regex("\rline [0-9]+  tested [0-9]+  [0-9]+/s\x1b\\[K")))
      << run.out.substr(0, 500);
  std::filesystem::remove(input);
  std::filesystem::remove(Temp("rows"));
}

TEST(ProgressLine, RowsOnTheSameTerminalNeverMixWithIt) {
  // Few rows over a long range: status lines between them.
  const std::vector<std::string> args = {"--jobs=1", "--lists=pseudoprimes", "1", "4000000"};
  const auto run = OnTerminal("-", args);
  ASSERT_EQ(run.status, 0);
  EXPECT_FALSE(StatusLines(run.out).empty());
  const auto plain = RunScan(args);
  std::string rowsShown;
  for (const std::string& line : Visible(run.out)) {
    if (line.find('\t') != std::string::npos) rowsShown += line + "\n";
  }
  EXPECT_EQ(rowsShown, plain.out);
}

TEST(ProgressLine, AnInterruptedRunPrintsItsCountsOnATerminalOnly) {
  RunOptions interrupt;
  interrupt.set = {"CORVANIC_SCAN_TEST_SIGNALS=INT@3000000"};
  const std::vector<std::string> args = {"--jobs=1", "--quiet", "1", "100000000"};
  const auto terminal = OnTerminal(Temp("rows"), args, interrupt);
  EXPECT_EQ(terminal.status, 130);
  EXPECT_FALSE(StatusLines(terminal.out).empty());
  const std::vector<std::string> shown = Visible(terminal.out);
  ASSERT_EQ(shown.size(), 3u) << terminal.out;
  EXPECT_TRUE(std::regex_match(shown[0], std::regex("2999999 numbers tested; rows: [0-9]+ primes, "
                                                    "[0-9]+ composites, .*")))
      << shown[0];
  EXPECT_EQ(shown[1], "Interrupted. To continue:");
  EXPECT_NE(shown[2].find("--from=3000001"), std::string::npos) << shown[2];

  // Without a terminal: the resume lines alone, no status line.
  const auto plain = RunScan(args, interrupt);
  EXPECT_EQ(plain.status, 130);
  EXPECT_EQ(plain.err.find('\r'), std::string::npos);
  EXPECT_EQ(plain.err, "Interrupted. To continue:\n" + shown[2] + "\n");
  std::filesystem::remove(Temp("rows"));
}

}  // namespace
