// SPDX-License-Identifier: GPL-3.0-or-later
// Writes that fail: the program runs with a preloaded library that makes
// one chosen call fail (tests/support/FailingCalls.c), at each step of
// replacing the checkpoint and the summary and on the rows file. Each
// failure ends the run with a message naming the file and the reason and
// status 1, leaves no new file beside its target, leaves the target as it
// was, mode included, and the same command run again finishes with the
// rows of one clean run.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "headless/RunScan.h"

namespace {

namespace fs = std::filesystem;
using headlesstest::ReadWholeFile;
using headlesstest::RunOptions;
using headlesstest::RunProgram;
using headlesstest::RunScan;
using Outcome = headlesstest::ScanResult;

constexpr const char* kLast = "50000";

/// The rows of one clean run of 1 to kLast.
const std::string& CleanRows() {
  static const std::string rows = RunScan({"--jobs=1", "1", kLast}).out;
  return rows;
}

/// The call to fail: CORVANIC_FAIL_CALL, _PATH, _NTH and _ERRNO of the
/// library.
struct Fault {
  std::string call;
  std::string path;  ///< a pattern, '*' for any characters
  int nth = 1;
  std::string error = "EIO";
  bool shortWrite = false;  ///< half of the chosen write goes out, the next write fails
};

/// The message of an errno the library is given by name.
std::string ReasonOf(const std::string& name) {
  static const std::vector<std::pair<std::string, int>> kErrors = {
      {"EIO", EIO}, {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT}, {"EACCES", EACCES}, {"EROFS", EROFS}};
  for (const auto& [known, value] : kErrors) {
    if (known == name) return std::strerror(value);
  }
  ADD_FAILURE() << "no errno named " << name;
  return "";
}

unsigned ModeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class FailedWrites : public ::testing::Test {
 public:
  void SetUp() override {
    char pattern[] = "/tmp/corvanic-faults-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // Paths as the kernel reports them for an open file.
    dir_ = fs::canonical(pattern).string();
    // Where the library cannot be preloaded (a static or sanitizer build of
    // the program), these tests cannot run.
    RunOptions probe = preloaded();
    const Outcome version = RunProgram({"--version"}, probe);
    if (version.status != 0 || ReadWholeFile(log()) != "loaded\n") {
      GTEST_SKIP() << "the failing-calls library cannot be preloaded here: " << version.err;
    }
    fs::remove(log());
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string log() const { return path("calls.log"); }

  /// Options that preload the library, checkpoints every millisecond (so
  /// that failures fall between several of them), and `fault` when given.
  RunOptions preloaded(const Fault* fault = nullptr) const {
    RunOptions options;
    options.set = {"LD_PRELOAD=" CORVANIC_FAILING_CALLS, "CORVANIC_FAIL_LOG=" + log(),
                   "CORVANIC_CHECKPOINT_EVERY_MS=1"};
    if (fault != nullptr) {
      options.set.insert(options.set.end(),
                         {"CORVANIC_FAIL_CALL=" + fault->call, "CORVANIC_FAIL_PATH=" + fault->path,
                          "CORVANIC_FAIL_NTH=" + std::to_string(fault->nth),
                          "CORVANIC_FAIL_ERRNO=" + fault->error,
                          std::string("CORVANIC_FAIL_SHORT=") + (fault->shortWrite ? "1" : "0")});
    }
    return options;
  }

  /// Runs `args` with `fault` injected; the run must reach the call.
  Outcome runFailing(const std::vector<std::string>& args, const Fault& fault) const {
    fs::remove(log());
    const Outcome run = RunScan(args, preloaded(&fault));
    const std::string calls = ReadWholeFile(log());
    EXPECT_NE(calls.find("\n" + fault.call + " "), std::string::npos)
        << "the call to fail was not made: " << calls;
    return run;
  }

  /// Runs `args` with nothing failing.
  static Outcome runClean(const std::vector<std::string>& args) {
    RunOptions options;
    options.set = {"CORVANIC_CHECKPOINT_EVERY_MS=1"};
    return RunScan(args, options);
  }

  /// Names in the folder that look like a replacement in progress.
  std::vector<std::string> leftReplacements() const {
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (name.find(".tmp") != std::string::npos) left.push_back(name);
    }
    return left;
  }

  std::string dir_;
};

// ---------------------------------------------------------------------------
// Replacing the checkpoint and the summary

/// One step of replacing a file.
struct Step {
  const char* name;
  const char* call;
  bool onFolder;    ///< the call works on the target's folder, not on the new file
  const char* error;
  bool replaced;    ///< the failure comes after the rename: the new file stays
};

/// A file the run replaces, and the runs around the failing one.
struct Target {
  const char* name;
  const char* message;  ///< what the error line says first
  std::string file;     ///< relative to the folder
  std::vector<std::string> args;
  /// Makes the previous file and the state of the rows before it.
  std::function<void(FailedWrites&, const Target&)> prepare;
};

TEST_F(FailedWrites, EachStepOfAReplacementFailsCleanly) {
  const std::vector<Step> steps = {
      {"the new file cannot be made", "open", false, "ENOSPC", false},
      {"its bytes cannot be written", "write", false, "EDQUOT", false},
      {"it cannot be synced", "fsync", false, "EIO", false},
      {"it cannot be closed", "close", false, "EIO", false},
      {"it cannot be renamed over the old one", "rename", false, "EROFS", false},
      {"the folder cannot be synced after the rename", "fsync", true, "EIO", true},
  };
  const std::vector<Target> targets = {
      // The previous checkpoint is one from the middle of a run whose third
      // checkpoint failed: rows past it are in the file.
      {"checkpoint", "Error: cannot write the checkpoint: ", "ckpt",
       {"--output=@rows", "--checkpoint=@ckpt", "1", kLast},
       [](FailedWrites& t, const Target& target) {
         const Outcome first = t.runFailing(target.args, {"rename", t.path("ckpt.tmp-*"), 3});
         ASSERT_EQ(first.status, 1) << first.err;
       }},
      // The previous summary is that of a finished run, its rows kept with a
      // checkpoint: the run again only writes the summary.
      {"summary", "Error: cannot write the summary: ", "out/sum",
       {"--output=@rows", "--checkpoint=@ckpt", "--summary=@out/sum", "1", kLast},
       [](FailedWrites&, const Target& target) {
         const Outcome first = runClean(target.args);
         ASSERT_EQ(first.status, 0) << first.err;
       }},
  };
  for (const Target& target : targets) {
    for (const Step& step : steps) {
      SCOPED_TRACE(std::string(target.name) + ": " + step.name);
      fs::remove_all(dir_);
      fs::create_directories(path("out"));
      Target here = target;
      for (std::string& arg : here.args) {
        const std::size_t at = arg.find('@');
        if (at != std::string::npos) arg = arg.substr(0, at) + path(arg.substr(at + 1));
      }
      here.prepare(*this, here);
      const std::string file = path(here.file);
      ASSERT_EQ(chmod(file.c_str(), 0604), 0);
      const std::string before = ReadWholeFile(file);

      const std::string folder = fs::path(file).parent_path().string();
      const Fault fault{step.call, step.onFolder ? folder : file + ".tmp-*", 1, step.error};
      const Outcome failed = runFailing(here.args, fault);
      EXPECT_EQ(failed.status, 1) << failed.err;
      EXPECT_NE(failed.err.find(std::string(target.message)), std::string::npos) << failed.err;
      EXPECT_NE(failed.err.find("'" + file + "': " + ReasonOf(step.error)), std::string::npos)
          << failed.err;
      EXPECT_EQ(leftReplacements(), std::vector<std::string>{});
      EXPECT_EQ(ModeOf(file), 0604u);
      if (!step.replaced) {
        EXPECT_TRUE(ReadWholeFile(file) == before);
      }

      const Outcome again = runClean(here.args);
      EXPECT_EQ(again.status, 0) << again.err;
      EXPECT_TRUE(ReadWholeFile(path("rows")) == CleanRows());
      EXPECT_EQ(leftReplacements(), std::vector<std::string>{});
      EXPECT_EQ(ModeOf(file), 0604u);
      if (target.name == std::string("summary")) {
        EXPECT_NE(ReadWholeFile(file).find("\"exit_status\": 0}"), std::string::npos);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The rows file

struct RowsCase {
  const char* name;
  Fault fault;  ///< path and error filled in below
};

TEST_F(FailedWrites, ARowsFileThatCannotBeWrittenIsRepairedByTheNextRun) {
  const std::vector<RowsCase> cases = {
      {"an I/O error on a write", {"write", "", 5, "EIO"}},
      {"a disk full after half a write", {"write", "", 8, "ENOSPC", true}},
      {"a disk full on the first write", {"write", "", 1, "ENOSPC"}},
      {"an I/O error syncing before a checkpoint", {"fsync", "", 3, "EIO"}},
  };
  const std::vector<std::string> args = {"--output=" + path("rows"), "--checkpoint=" + path("ckpt"),
                                         "--summary=" + path("sum"), "1", kLast};
  for (const RowsCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    Fault fault = c.fault;
    fault.path = path("rows");
    const Outcome failed = runFailing(args, fault);
    EXPECT_EQ(failed.status, 1) << failed.err;
    EXPECT_NE(failed.err.find("Error: cannot write the results: " + ReasonOf(fault.error) + "\n"),
              std::string::npos)
        << failed.err;
    // The run ends at once: the rows are short, and no summary claims them.
    EXPECT_LT(fs::file_size(path("rows")), CleanRows().size());
    EXPECT_FALSE(fs::exists(path("sum")));
    EXPECT_EQ(leftReplacements(), std::vector<std::string>{});

    const Outcome again = runClean(args);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(ReadWholeFile(path("rows")) == CleanRows());
    EXPECT_NE(ReadWholeFile(path("sum")).find("\"exit_status\": 0}"), std::string::npos);
  }
}

}  // namespace
