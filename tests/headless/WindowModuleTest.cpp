// The program loads Qt only to open the window: the terminal commands start
// without it (the dynamic loader's list of the libraries it maps shows no Qt
// library), the window loads its module and Qt, and a program without its
// module says so instead of failing somewhere in the loader.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "headless/RunScan.h"

namespace {

using headlesstest::RunOptions;
using headlesstest::RunProgram;

/// The loader lists every library it maps on stderr.
RunOptions ListingLibraries() {
  RunOptions options;
  options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  options.set = {"LD_DEBUG=libs"};
  options.limit = std::chrono::seconds(20);
  return options;
}

TEST(WindowModule, TerminalCommandsLoadNoQt) {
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
  }
}

TEST(WindowModule, TheWindowLoadsItsModuleAndQt) {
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

TEST(WindowModule, AProgramWithoutItsModuleSaysSo) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("window-module-" + std::to_string(getpid()));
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
  // The terminal commands need no module.
  const auto scan = headlesstest::RunCommand({copy.string(), "scan", "97"}, options);
  EXPECT_EQ(scan.status, 0) << scan.err;
  EXPECT_EQ(scan.out, "verdict\tPrime\nprimes\t97   :   1;   1   2   6\n");
  std::filesystem::remove_all(folder);
}

}  // namespace
