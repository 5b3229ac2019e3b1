// SPDX-License-Identifier: GPL-3.0-or-later
// The program loads Qt only to open the window and libpari only when a
// number needs it: the terminal commands start without either (the dynamic
// loader's list of the libraries it maps shows neither), a factor report
// above 2^64 loads libpari's module, the window loads its module and Qt,
// and a program without its modules says so instead of failing somewhere
// in the loader.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "headless/RunScan.h"

namespace {

using headlesstest::RunOptions;
using headlesstest::RunProgram;

/// 3 * 1000000000039 * 1000000000061 (both prime, by GNU factor).
constexpr const char* kBalanced = "3000000000300000000007137";

/// The loader lists every library it maps on stderr.
RunOptions ListingLibraries() {
  RunOptions options;
  options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  options.set = {"LD_DEBUG=libs"};
  options.limit = std::chrono::seconds(20);
  return options;
}

TEST(ProgramModules, TerminalCommandsLoadNeitherQtNorLibpari) {
  struct Case {
    std::vector<std::string> words;
    int status;
  };
  const Case cases[] = {
      {{"scan", "97"}, 0},        {{"scan", "--version"}, 0}, {{"scan", "--help"}, 0},
      {{"--version"}, 0},         {{"--help"}, 0},            {{"scan", "--bogus", "1"}, 2},
      {{"--bogus"}, 2},           {{}, 1},  // the window without a display
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.empty() ? std::string("(no arguments)") : c.words.back());
    const auto run = RunProgram(c.words, ListingLibraries());
    EXPECT_EQ(run.status, c.status) << run.err;
    ASSERT_NE(run.err.find("libstdc++"), std::string::npos) << "no list of libraries: " << run.err;
    EXPECT_EQ(run.err.find("libQt6"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("libpari"), std::string::npos) << run.err;
  }
}

TEST(ProgramModules, AFactorReportAboveAWordLoadsLibpari) {
  // 3 times two 13-digit primes: too large for the short rho walk, the
  // library's sieve splits them.
  const auto run = RunProgram({"scan", "--no-fermat", "--jobs=1", kBalanced}, ListingLibraries());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Prime Factors: 3 * 1000000000039 * 1000000000061;"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("lib/corvanictest/pari.so"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("libpari"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("libQt6"), std::string::npos) << run.err;
}

TEST(ProgramModules, TheWindowLoadsItsModuleAndQt) {
  // A platform Qt does not have: the module is loaded, Qt fails to start,
  // and the program ends with the no-display line.
  RunOptions options = ListingLibraries();
  options.set.push_back("QT_QPA_PLATFORM=nonesuch");
  const auto run = RunProgram({}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("lib/corvanictest/window.so"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("libQt6Widgets"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(": cannot open the window without a display;"), std::string::npos) << run.err;
}

TEST(ProgramModules, AProgramWithoutItsModulesSaysSo) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("program-modules-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path copy = folder / "corvanictest";
  std::filesystem::copy_file(CORVANIC_PROGRAM, copy, std::filesystem::copy_options::overwrite_existing);
  RunOptions options;
  options.set = {"QT_QPA_PLATFORM=offscreen"};
  options.limit = std::chrono::seconds(10);
  const auto run = headlesstest::RunCommand({copy.string()}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.starts_with(copy.string() + ": cannot open the window: its module is missing (" +
                                  folder.string() + "/"))
      << run.err;
  EXPECT_EQ(run.out, "");
  // A scan that needs no library runs as ever; a factor report that needs
  // libpari names what is missing.
  const auto scan = headlesstest::RunCommand({copy.string(), "scan", "97"}, options);
  EXPECT_EQ(scan.status, 0) << scan.err;
  EXPECT_EQ(scan.out, "verdict\tPrime\nprimes\t97   :   1;   1   2   6\n");
  const auto report = headlesstest::RunCommand(
      {copy.string(), "scan", "--no-fermat", "--jobs=1", kBalanced}, options);
  EXPECT_NE(report.err.find("Factorisation failed: cannot load libpari: no pari.so in the program's library folder"),
            std::string::npos)
      << report.err;
  std::filesystem::remove_all(folder);
}

}  // namespace
