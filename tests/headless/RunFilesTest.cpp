// SPDX-License-Identifier: GPL-3.0-or-later
// The files the scan command writes: paths that name one file twice,
// targets that are no plain file, a folder someone else could plant files
// in, checkpoints whose values or rows do not fit, and two runs on the
// same files at once. Each run either does what one clean run does, or is
// refused with status 2 before it changes a byte.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "headless/Checkpoint.h"
#include "headless/RunScan.h"
#include "headless/ScanFolder.h"

namespace {

namespace fs = std::filesystem;
using headlesstest::ReadWholeFile;
using headlesstest::Hex8;
using headlesstest::SetField;
using headlesstest::WriteFile;
using headlesstest::RunScan;
using Outcome = headlesstest::ScanResult;

/// The rows of one clean run of 1 to 3000 on one worker.
const std::string& Rows3000() {
  static const std::string rows = RunScan({"--jobs=1", "1", "3000"}).out;
  return rows;
}

class RunFiles : public headlesstest::ScanFolder {};

// ---------------------------------------------------------------------------
// Paths that name one file twice

struct AliasCase {
  const char* name;
  std::function<void(RunFiles&)> prepare;  ///< files there before the run
  std::vector<std::string> args;           ///< names relative to the folder, prefixed with @
};

TEST_F(RunFiles, FilesNamedTwiceAreRefusedWithNothingTouched) {
  const std::vector<AliasCase> cases = {
      {"output and checkpoint, neither there", [](RunFiles&) {},
       {"--output=@x", "--checkpoint=@x"}},
      {"output and checkpoint spelled differently",
       [](RunFiles& t) { WriteFile(t.path("x"), "earlier rows\n"); },
       {"--output=@./x", "--checkpoint=@x"}},
      {"output a link to the checkpoint",
       [](RunFiles& t) {
         WriteFile(t.path("c"), "checkpoint\n");
         fs::create_symlink("c", t.path("link"));
       },
       {"--output=@link", "--checkpoint=@c"}},
      {"output a dangling link to the checkpoint's path",
       [](RunFiles& t) { fs::create_symlink("c", t.path("link")); },
       {"--output=@link", "--checkpoint=@c"}},
      {"output a hard link of the summary",
       [](RunFiles& t) {
         WriteFile(t.path("s"), "{}\n");
         fs::create_hard_link(t.path("s"), t.path("h"));
       },
       {"--output=@h", "--summary=@s"}},
      {"output and summary", [](RunFiles&) {}, {"--output=@x", "--summary=@x"}},
      {"checkpoint and summary", [](RunFiles&) {},
       {"--output=@rows", "--checkpoint=@c", "--summary=@c"}},
      // stdout of these runs is a regular file: the summary would replace it.
      {"summary where stdout goes",
       [](RunFiles& t) { fs::create_symlink("/proc/self/fd/1", t.path("out")); },
       {"--summary=@out"}},
  };
  for (const AliasCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    c.prepare(*this);
    const auto before = snapshot();
    std::vector<std::string> args;
    for (const std::string& arg : c.args) {
      const std::size_t at = arg.find('@');
      args.push_back(at == std::string::npos ? arg : arg.substr(0, at) + path(arg.substr(at + 1)));
    }
    args.insert(args.end(), {"1", "3000"});
    const Outcome run = RunScan(args);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("a file of its own"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(snapshot(), before);
  }
}

// A temporary name beside a file is no longer the name the program uses,
// so files called like one are files of their own.
TEST_F(RunFiles, NamesLikeTemporaryFilesAreFilesOfTheirOwn) {
  const Outcome withCheckpoint =
      RunScan({"--output=" + path("c.tmp"), "--checkpoint=" + path("c"), "1", "3000"});
  ASSERT_EQ(withCheckpoint.status, 0) << withCheckpoint.err;
  EXPECT_TRUE(ReadWholeFile(path("c.tmp")) == Rows3000());
  EXPECT_EQ(ReadWholeFile(path("c")).rfind("corvanictest checkpoint", 0), 0u);

  const Outcome withSummary =
      RunScan({"--output=" + path("s.tmp"), "--summary=" + path("s"), "1", "3000"});
  ASSERT_EQ(withSummary.status, 0) << withSummary.err;
  EXPECT_TRUE(ReadWholeFile(path("s.tmp")) == Rows3000());
  EXPECT_EQ(ReadWholeFile(path("s")).rfind("{\"primes\": 430,", 0), 0u);
  // Nothing else is left in the folder.
  EXPECT_EQ(snapshot().size(), 4u);
}

// A run killed while it replaced its checkpoint leaves the new file
// behind; the next run on the same files clears such files, and only those.
TEST_F(RunFiles, ReplacementsLeftByAKilledRunAreCleared) {
  const std::vector<std::string> args = {"--output=" + path("rows"), "--checkpoint=" + path("c"),
                                         "1", "3000"};
  ASSERT_EQ(RunScan(args).status, 0);
  WriteFile(path("c.tmp-Ab3dEf7hJk"), "corvanictest checkpoint");
  WriteFile(path("c.tmp-short"), "someone's");
  WriteFile(path("d.tmp-Ab3dEf7hJk"), "someone's");
  ASSERT_EQ(RunScan(args).status, 0);
  const auto entries = snapshot();
  EXPECT_FALSE(entries.contains("c.tmp-Ab3dEf7hJk"));
  EXPECT_EQ(entries.size(), 4u);  // rows, c and the two others
}

// File names keep their bytes: names that differ only in bytes that are
// not UTF-8 are two files.
TEST_F(RunFiles, FileNamesAreTheBytesGiven) {
  ASSERT_EQ(RunScan({"--output=" + path("a\xff"), "1", "10"}).status, 0);
  ASSERT_EQ(RunScan({"--output=" + path("a\xfe"), "11", "20"}).status, 0);
  const auto entries = snapshot();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries.at("a\xff").substr(0, 16), "file composites\t");
  EXPECT_NE(entries.at("a\xff"), entries.at("a\xfe"));
}

// ---------------------------------------------------------------------------
// Files that are no plain file

TEST_F(RunFiles, SummaryIntoALinkAFifoOrADeviceWritesInPlace) {
  // A link keeps pointing at its file, which gets the summary.
  WriteFile(path("real.json"), "old");
  fs::create_symlink("real.json", path("link.json"));
  ASSERT_EQ(RunScan({"--summary=" + path("link.json"), "1", "30"}).status, 0);
  EXPECT_TRUE(fs::is_symlink(path("link.json")));
  EXPECT_EQ(ReadWholeFile(path("real.json")).rfind("{\"primes\": 10,", 0), 0u);

  // A FIFO is written to its reader and stays a FIFO. The reader is open
  // before the run, and the summary fits in the pipe.
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  const int reader = ::open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const Outcome fifo = RunScan({"--summary=" + path("fifo"), "1", "30"});
  char heard[4096] = {};
  EXPECT_GT(::read(reader, heard, sizeof heard - 1), 0);
  ::close(reader);
  EXPECT_EQ(fifo.status, 0) << fifo.err;
  EXPECT_EQ(std::string(heard).rfind("{\"primes\": 10,", 0), 0u) << heard;
  EXPECT_TRUE(fs::is_fifo(path("fifo")));

  // A device node (the null device, made here) stays a device.
  ASSERT_EQ(mknod(path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  EXPECT_EQ(RunScan({"--summary=" + path("null"), "1", "30"}).status, 0);
  EXPECT_TRUE(fs::is_character_file(path("null")));

  // A replaced summary keeps its permissions.
  WriteFile(path("kept.json"), "old");
  ASSERT_EQ(chmod(path("kept.json").c_str(), 0640), 0);
  ASSERT_EQ(RunScan({"--summary=" + path("kept.json"), "1", "30"}).status, 0);
  struct stat info {};
  ASSERT_EQ(stat(path("kept.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(RunFiles, ACheckpointThatIsNoPlainFileIsRefused) {
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  ASSERT_EQ(mknod(path("zero").c_str(), S_IFCHR | 0666, makedev(1, 5)), 0);
  fs::create_directory(path("folder"));
  headlesstest::RunOptions brief;
  brief.limit = std::chrono::seconds(10);
  for (const char* name : {"fifo", "zero", "folder"}) {
    SCOPED_TRACE(name);
    const Outcome run =
        RunScan({"--output=" + path("rows"), "--checkpoint=" + path(name), "1", "30"}, brief);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("is not a regular file"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(path("rows")));
  }
}

// Someone who can write the folder plants links where the old fixed
// temporary names were, each to a file of their choosing: in the run's own
// folder, and, run as root, in a shared sticky folder as another user.
TEST_F(RunFiles, PlantedLinksBesideTheFilesAreLeftAlone) {
  WriteFile(path("victim"), "precious\n");
  ASSERT_EQ(chmod(path("victim").c_str(), 0600), 0);
  std::vector<std::pair<std::string, uid_t>> folders = {{"own", getuid()}};
  if (geteuid() == 0) {
    folders.emplace_back("shared", 65534);
    ASSERT_EQ(chmod(dir_.c_str(), 0711), 0);  // the other user reaches the shared folder
  }
  for (const auto& [name, planter] : folders) {
    SCOPED_TRACE(name);
    const std::string folder = path(name);
    fs::create_directory(folder);
    ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
    const pid_t child = fork();
    if (child == 0) {
      const bool ok = (planter == getuid() || (setgid(planter) == 0 && setuid(planter) == 0)) &&
                      symlink(path("victim").c_str(), (folder + "/c.tmp").c_str()) == 0 &&
                      symlink(path("victim").c_str(), (folder + "/s.tmp").c_str()) == 0;
      _exit(ok ? 0 : 1);
    }
    int planted = -1;
    waitpid(child, &planted, 0);
    ASSERT_EQ(planted, 0);
    const Outcome run = RunScan({"--output=" + folder + "/rows", "--checkpoint=" + folder + "/c",
                                 "--summary=" + folder + "/s", "1", "30"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadWholeFile(path("victim")), "precious\n");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder + "/c")));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder + "/s")));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 5);
  }
}

// Paths are checked before anything is opened: a bad range leaves the rows
// file as it was, and a summary that cannot be written stops the run before
// it starts.
TEST_F(RunFiles, NothingIsTouchedBeforeTheRunCanStart) {
  // A typo in the range of a run kept with a checkpoint leaves both files
  // for the command as meant.
  const std::vector<std::string> meant = {"--output=" + path("rows"), "--checkpoint=" + path("c"),
                                          "1", "3000"};
  ASSERT_EQ(RunScan(meant).status, 0);
  const auto before = snapshot();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--output=" + path("rows"), "1", "10x0"},
        std::vector<std::string>{"--output=" + path("rows"), "--checkpoint=" + path("c"), "1",
                                 "3000x"}}) {
    SCOPED_TRACE(args.back());
    const Outcome badRange = RunScan(args);
    EXPECT_EQ(badRange.status, 1);
    EXPECT_NE(badRange.err.find("Type mismatch"), std::string::npos) << badRange.err;
    EXPECT_EQ(snapshot(), before);
  }

  fs::create_directory(path("folder"));
  for (const char* name : {"no/such/folder.json", "folder"}) {
    SCOPED_TRACE(name);
    const Outcome badSummary = RunScan({"--summary=" + path(name), "1", "3000"});
    EXPECT_EQ(badSummary.status, 2);
    EXPECT_EQ(badSummary.out, "");
    EXPECT_NE(badSummary.err.find("cannot write the summary"), std::string::npos) << badSummary.err;
  }
}

// ---------------------------------------------------------------------------
// Checkpoints whose values or rows do not fit

// The checksum is zlib's CRC-32, so a rows file can be checked with other
// tools; a split at any byte gives the same value.
TEST(Checkpoint, Crc32IsZlibsAndChains) {
  EXPECT_EQ(headless::Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(headless::Crc32(""), 0u);
  const std::string text = "primes\t7   :   1;\ncomposites\t8   :   2\n" + std::string(37, 'x');
  const std::uint32_t whole = headless::Crc32(text);
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_EQ(headless::Crc32(text.substr(cut), headless::Crc32(text.substr(0, cut))), whole);
  }
}

struct DamageCase {
  const char* name;
  std::function<void(std::string& checkpoint, std::string& rows)> damage;
};

TEST_F(RunFiles, CheckpointsThatDoNotFitTheirRowsAreRefused) {
  const std::vector<std::string> args = {"--output=" + path("rows"), "--checkpoint=" + path("c"),
                                         "1", "3000"};
  ASSERT_EQ(RunScan(args).status, 0);
  const std::string done = ReadWholeFile(path("c"));
  ASSERT_TRUE(ReadWholeFile(path("rows")) == Rows3000());
  // The checkpoint a kill would have left at 1400, and the rows file then.
  const std::string kept = Rows3000().substr(0, Rows3000().find("composites\t1400 "));
  const std::string tail = Rows3000().substr(kept.size(), 5000);
  std::string at1400 = done;
  SetField(at1400, "next", "1400");
  SetField(at1400, "length", std::to_string(kept.size()));
  SetField(at1400, "crc32", Hex8(headless::Crc32(kept)));
  SetField(at1400, "rows", "200 1200 0 0 0");
  SetField(at1400, "tested", "1398");

  const std::vector<DamageCase> cases = {
      {"length ten bytes more",
       [&](std::string& c, std::string&) { SetField(c, "length", std::to_string(kept.size() + 10)); }},
      {"length in hexadecimal", [](std::string& c, std::string&) { SetField(c, "length", "0x10"); }},
      {"next 40 too low", [](std::string& c, std::string&) { SetField(c, "next", "1360"); }},
      {"next below the range", [](std::string& c, std::string&) { SetField(c, "next", "-5"); }},
      {"next past the range", [](std::string& c, std::string&) { SetField(c, "next", "3002"); }},
      {"next not a number", [](std::string& c, std::string&) { SetField(c, "next", "14x0"); }},
      {"tested below zero", [](std::string& c, std::string&) { SetField(c, "tested", "-5"); }},
      {"four row counts", [](std::string& c, std::string&) { SetField(c, "rows", "200 1200 0 0"); }},
      {"a count with a sign", [](std::string& c, std::string&) { SetField(c, "pseudo", "+0"); }},
      {"a line twice", [](std::string& c, std::string&) { c += "next 1400\n"; }},
      {"rows edited before the length",
       [](std::string&, std::string& rows) { rows[100] = rows[100] == '1' ? '2' : '1'; }},
      {"rows replaced by random bytes",
       [](std::string&, std::string& rows) {
         std::mt19937 random(7);
         for (char& byte : rows) byte = static_cast<char>(random());
       }},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string checkpoint = at1400;
    std::string rows = kept + tail;
    c.damage(checkpoint, rows);
    WriteFile(path("c"), checkpoint);
    WriteFile(path("rows"), rows);
    const Outcome run = RunScan(args);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(ReadWholeFile(path("rows")), rows);
    EXPECT_EQ(ReadWholeFile(path("c")), checkpoint);
  }

  // The checkpoint the damage started from is sound: the run goes on from
  // it to the rows of one run.
  WriteFile(path("c"), at1400);
  WriteFile(path("rows"), kept + tail);
  const Outcome sound = RunScan(args);
  EXPECT_EQ(sound.status, 0) << sound.err;
  EXPECT_TRUE(ReadWholeFile(path("rows")) == Rows3000());
}

// ---------------------------------------------------------------------------
// Runs that meet

/// A run of the scan command in a child process.
class Child {
 public:
  explicit Child(const std::vector<std::string>& args) {
    pid_ = fork();
    if (pid_ == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      headlesstest::ExecScan(args);
    }
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      wait();
    }
  }
  /// Waits until `file` holds more than `bytes` bytes; false when the child
  /// ended first or 20 s passed.
  bool waitForBytes(const std::string& file, std::uintmax_t bytes) {
    const auto began = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - began < std::chrono::seconds(20)) {
      std::error_code error;
      if (fs::file_size(file, error) > bytes && !error) return true;
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  void signal(int number) { kill(pid_, number); }
  /// Stops the child where it is; false when it had ended before it could
  /// be stopped (a run that finishes between two looks at its file).
  bool hold() {
    kill(pid_, SIGSTOP);
    int status = 0;
    if (waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status)) return true;
    pid_ = -1;
    return false;
  }
  /// Its exit status, 128 + the signal that ended it.
  int wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
};

/// The rows of one clean run of 1 to 1,500,000: long enough a run to be
/// caught in the middle.
const std::string& LongRows() {
  static const std::string rows = RunScan({"--jobs=1", "1", "1500000"}).out;
  return rows;
}

TEST_F(RunFiles, ASecondRunOnTheSameRowsIsRefusedWhileTheFirstGoesOn) {
  const std::vector<std::vector<std::string>> commands = {
      {"--output=" + path("rows"), "--checkpoint=" + path("c")},
      {"--output=" + path("rows")},
      {"--output=" + path("rows"), "--from=1"},
  };
  for (std::vector<std::string> args : commands) {
    SCOPED_TRACE(args.back());
    args.insert(args.end(), {"--jobs=1", "1", "1500000"});
    // The first run is held once its first rows are on disk; one that ends
    // before it can be held (a busy machine) is started again.
    std::optional<Child> first;
    for (int attempt = 0; attempt < 5 && !first; ++attempt) {
      fs::remove(path("rows"));
      fs::remove(path("c"));
      first.emplace(args);
      if (!first->waitForBytes(path("rows"), 0) || !first->hold()) first.reset();
    }
    ASSERT_TRUE(first) << "the first run always ended before it could be held";
    const std::string held = ReadWholeFile(path("rows"));
    const Outcome second = RunScan(args);
    EXPECT_EQ(second.status, 2) << second.err;
    EXPECT_NE(second.err.find("in use"), std::string::npos) << second.err;
    EXPECT_TRUE(ReadWholeFile(path("rows")) == held);
    first->signal(SIGCONT);
    EXPECT_EQ(first->wait(), 0);
    EXPECT_TRUE(ReadWholeFile(path("rows")) == LongRows());
  }
}

// --from with a checkpoint, killed before the first checkpoint of its own
// time: run again, it goes on after the rows the file held before it.
TEST_F(RunFiles, AFromRunKilledAtOnceGoesOnAfterTheEarlierRows) {
  const std::string earlier = LongRows().substr(0, LongRows().find("composites\t700000 "));
  WriteFile(path("rows"), earlier);
  const std::vector<std::string> args = {"--output=" + path("rows"), "--checkpoint=" + path("c"),
                                         "--from=700000", "--jobs=1", "1", "1500000"};
  {
    Child killed(args);
    ASSERT_TRUE(killed.waitForBytes(path("rows"), earlier.size()));
    killed.signal(SIGKILL);
    EXPECT_EQ(killed.wait(), 128 + SIGKILL);
  }
  const Outcome again = RunScan(args);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(ReadWholeFile(path("rows")) == LongRows()) << "rows lost or written twice";
}

}  // namespace
