// SPDX-License-Identifier: GPL-3.0-or-later
// How a scan ends when its rows or its checkpoint cannot be written: at once,
// on every engine, with one message and status 1, and without the summary
// or the counts line, as if the process had ended at the failure.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "headless/RunScan.h"

namespace {

/// A folder of its own for a test's files, removed with everything in it.
class TempFolder {
 public:
  TempFolder() { path_ = mkdtemp(name_); }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  [[nodiscard]] std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  char name_[40] = "/tmp/corvanic-failedXXXXXX";
  std::string path_;
};

// A range far too long to finish within the time limit: only a run that
// stops at the failure ends in time.
TEST(FailedEnds, AFullOutputEndsEveryEngineAtOnce) {
  TempFolder folder;
  const std::string numbers = folder.file("numbers.txt");
  {
    std::ofstream list(numbers);
    for (int i = 0; i < 200000; ++i) list << "1000003\n";
  }
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"parallel scan", {"--jobs=2", "1", "1000000000000"}},
      {"one worker", {"--jobs=1", "1", "1000000000000"}},
      {"window with the Root window", {"--jobs=1", "--root", "1", "1000000000000"}},
      {"list of numbers", {"--jobs=2", "--numbers=" + numbers}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string summary = folder.file("summary.json");
    std::vector<std::string> args = {"--summary=" + summary};
    args.insert(args.end(), c.args.begin(), c.args.end());
    headlesstest::RunOptions to;
    to.out = headlesstest::Stdout::Full;
    to.limit = std::chrono::seconds(120);  // a hang guard only
    const auto run = headlesstest::RunScan(args, to);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Error: cannot write the results: No space left on device\n");
    EXPECT_FALSE(std::filesystem::exists(summary)) << "no summary after a failed write";
  }
}

// The checkpoint's folder goes away during the run: the next checkpoint
// fails, the run ends with that message, and the rows file ends with a
// whole number's rows.
TEST(FailedEnds, AFailedCheckpointEndsTheRun) {
  TempFolder folder;
  const std::string checkpoints = folder.file("checkpoints");
  std::filesystem::create_directory(checkpoints);
  const std::string checkpoint = checkpoints + "/ck";
  const std::string rows = folder.file("rows.tsv");
  const std::string summary = folder.file("summary.json");
  headlesstest::RunOptions to;
  to.set = {"CORVANIC_CHECKPOINT_EVERY_MS=10"};
  to.limit = std::chrono::seconds(120);  // a hang guard only
  headlesstest::ScanResult run;
  std::thread scan([&] {
    run = headlesstest::RunScan({"--jobs=2", "--output=" + rows, "--checkpoint=" + checkpoint,
                                 "--summary=" + summary, "1", "1000000000000"},
                                to);
  });
  while (!std::filesystem::exists(checkpoint)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The run may make its next checkpoint's file in the folder while it is
  // being removed: remove again until the folder is gone.
  std::error_code error;
  for (int tries = 0; tries < 1000 && std::filesystem::exists(checkpoints, error); ++tries) {
    std::filesystem::remove_all(checkpoints, error);
  }
  scan.join();
  ASSERT_FALSE(std::filesystem::exists(checkpoints, error));

  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 1);
  // The folder may go between the checkpoint's temporary file and its
  // rename: either step names the checkpoint and the missing folder.
  EXPECT_TRUE(run.err.starts_with("Error: cannot write the checkpoint: cannot ")) << run.err;
  EXPECT_TRUE(run.err.ends_with(": No such file or directory\n")) << run.err;
  EXPECT_NE(run.err.find(checkpoint), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_FALSE(std::filesystem::exists(summary)) << "no summary after a failed checkpoint";
  const std::string written = headlesstest::ReadWholeFile(rows);
  ASSERT_FALSE(written.empty());
  ASSERT_EQ(written.back(), '\n');
  const std::size_t lastLine = written.rfind('\n', written.size() - 2) + 1;
  const std::string last = written.substr(lastLine);
  EXPECT_TRUE(last.starts_with("primes\t") || last.starts_with("composites\t")) << last;
}

}  // namespace
