// SPDX-License-Identifier: GPL-3.0-or-later
// Scaling out the scan command: several workers, parts of a range, resume
// points and checkpoints must all give the bytes of one run on one worker.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "headless/Checkpoint.h"
#include "headless/RunScan.h"

namespace {

using headlesstest::ReadWholeFile;
using headlesstest::RunScan;
using Outcome = headlesstest::ScanResult;

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.begin(), more.begin(), more.end());
  return args;
}

/// The error line of a run's stderr ("Error: ..."), empty when there is none.
std::string ErrorLine(const std::string& err) {
  const std::size_t at = err.find("Error: ");
  if (at == std::string::npos) return {};
  return err.substr(at, err.find('\n', at) - at);
}

/// Parts 1..N joined as a cluster joins them: in order, up to and including
/// the first part whose run ended in an error (the whole run ends there).
Outcome JoinParts(const std::vector<std::string>& args, int parts) {
  Outcome joined;
  joined.status = 0;
  for (int k = 1; k <= parts; ++k) {
    const Outcome part =
        RunScan(With(args, {"--part=" + std::to_string(k) + "/" + std::to_string(parts)}));
    joined.out += part.out;
    joined.err += part.err;
    joined.status = part.status;
    if (part.status != 0) break;
  }
  return joined;
}

/// A window bound of 10^-305 (or 2 * 10^-305) written without an exponent,
/// since the window text splits at its first "-".
std::string TinyBound(char digit) { return "." + std::string(304, '0') + digit; }

struct Case {
  const char* name;
  std::vector<std::string> args;
};

// Each option set exercises something a fresh window per chunk could get
// wrong; chunks hold at least 512 numbers, so every range spans several.
const std::vector<Case>& OptionSets() {
  static const std::vector<Case> cases = {
      {"defaults", {"-20", "4000"}},
      {"no base 6, first, root, certify", {"--no-base6", "--mode=first", "--root", "--certify",
                                           "1", "3000"}},
      // n^100 passes the range of a double from 1210 on: those numbers keep
      // the window of 1201, the last prime before, which the tiny bounds
      // bring down to some 900 divisors. A fresh window would divide by 0.
      // (Below 1190 the windows would pass 2^53, an error of their own.)
      {"root window failing from 1210 on",
       {"--root", "--exp=.01", "--window=" + TinyBound('1') + "-" + TinyBound('2'), "1190",
        "1600"}},
      {"logb base without a logarithm", {"--logb=1", "--root", "-5", "3000"}},
      // The multiplied bound of LogB overflows from 1009 on, the first prime
      // past 1000: the run ends there, in the middle of part 2.
      {"ends in a run error", {"--logb=.5", "--logx=7950000000000000000000000000", "2", "1800"}},
      {"crosses 2^31, certified", {"--certify", "2147483000", "2147484700"}},
      // Some 86,000 LogB residues per prime: every prime's row is cut at
      // the residue-text cap and ends with the count left out.
      {"rows beyond the residue-text cap", {"--logx=*20000", "1000000", "1001100"}},
      {"crosses 2^53", {"--root", "9007199254740000", "9007199254741700"}},
  };
  return cases;
}

TEST(ScaleOut, WorkersAndPartsGiveTheBytesOfOneWorker) {
  // The reference is one worker with every number on a window, the
  // engine the batch engine is checked against; --jobs=1 alone takes the
  // batch engine wherever it covers the run.
  headlesstest::RunOptions windowsOnly;
  windowsOnly.set = {"CORVANIC_SCAN_ENGINE=window"};
  for (const Case& c : OptionSets()) {
    SCOPED_TRACE(c.name);
    const Outcome one = RunScan(With(c.args, {"--jobs=1"}), windowsOnly);
    ASSERT_FALSE(one.timedOut);
    ASSERT_FALSE(one.out.empty());
    const Outcome single = RunScan(With(c.args, {"--jobs=1"}));
    EXPECT_EQ(single.status, one.status) << single.err;
    EXPECT_TRUE(single.out == one.out) << "--jobs=1 differs";
    EXPECT_EQ(ErrorLine(single.err), ErrorLine(one.err));
    const Outcome four = RunScan(With(c.args, {"--jobs=4"}));
    EXPECT_EQ(four.status, one.status) << four.err;
    EXPECT_TRUE(four.out == one.out) << "--jobs=4 differs";
    EXPECT_EQ(ErrorLine(four.err), ErrorLine(one.err));
    const Outcome parts = JoinParts(c.args, 3);
    EXPECT_EQ(parts.status, one.status) << parts.err;
    EXPECT_TRUE(parts.out == one.out) << "parts 1..3 differ";
    EXPECT_EQ(ErrorLine(parts.err), ErrorLine(one.err));
  }
}



// The window's message about a window text without "-" comes up as the
// options are put into a window: the command, which fills several windows
// (one to read the range, one per chunk), says it once, as one window does.
TEST(ScaleOut, AnOptionsMessageIsShownOnce) {
  const std::string message = "CorvanicTest: Use a range: 2 values separated with a hyphen.\n";
  for (const char* jobs : {"--jobs=1", "--jobs=4"}) {
    SCOPED_TRACE(jobs);
    const Outcome run = RunScan({jobs, "--root", "--window=abc", "1", "5000"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::size_t shown = 0;
    for (std::size_t at = run.err.find(message); at != std::string::npos;
         at = run.err.find(message, at + 1)) {
      ++shown;
    }
    EXPECT_EQ(shown, 1u) << run.err;
  }
}

TEST(ScaleOut, PartsOfTinyRangesAndBadParts) {
  // More parts than numbers: some parts are empty, the join is still whole.
  const Outcome one = RunScan({"5", "6"});
  const Outcome parts = JoinParts({"5", "6"}, 5);
  EXPECT_EQ(parts.status, 0) << parts.err;
  EXPECT_EQ(parts.out, one.out);
  for (const char* bad : {"--part=0/3", "--part=4/3", "--part=1/0", "--part=x", "--jobs=0",
                          "--jobs=many"}) {
    SCOPED_TRACE(bad);
    const Outcome run = RunScan({bad, "1", "10"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(std::string(bad).substr(std::string(bad).find('=') + 1)),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "");
  }
}

/// The command line after "To continue:", split into words (none of the
/// words here needs quoting).
std::vector<std::string> ResumeWords(const std::string& err) {
  const std::size_t at = err.find(" scan ");
  if (at == std::string::npos) return {};
  std::istringstream line(err.substr(at + 6, err.find('\n', at) - at - 6));
  std::vector<std::string> words;
  for (std::string word; line >> word;) words.push_back(word);
  return words;
}

// Ctrl+C on several workers: the rows written end at a number, and the
// printed command writes exactly the rest.
TEST(ScaleOut, InterruptedWorkersResumeExactly) {
  // Three thousand Fermat bases per prime: a few seconds of work, short rows.
  const std::vector<std::string> args = {"--jobs=4", "--mode=all", "--bases=3000", "1000000000",
                                         "1000300000"};
  const auto began = std::chrono::steady_clock::now();
  const Outcome whole = RunScan(args);
  const long took = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - began)
                                          .count());
  ASSERT_EQ(whole.status, 0) << whole.err;
  // Early in the run: how long a run takes varies with the load.
  for (const long ms : {took / 10, took / 5}) {
    SCOPED_TRACE(ms);
    headlesstest::RunOptions interrupt;
    interrupt.signals = {{std::chrono::milliseconds(ms), SIGINT}};
    const Outcome cut = RunScan(args, interrupt);
    ASSERT_EQ(cut.status, 130) << cut.err;
    const std::vector<std::string> words = ResumeWords(cut.err);
    ASSERT_FALSE(words.empty()) << cut.err;
    EXPECT_EQ(words.back(), "1000300000");
    const Outcome rest = RunScan(words);
    EXPECT_EQ(rest.status, 0) << rest.err;
    EXPECT_LT(cut.out.size(), whole.out.size());
    EXPECT_TRUE(cut.out + rest.out == whole.out);
  }
}

class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/corvanic-scale-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const char* name) const { return dir_ + "/" + name; }
  std::string dir_;
};

using Checkpoints = ScratchDir;

/// The `next` line of the checkpoint at `path`, or "" when there is none.
std::string NextLine(const std::string& path) {
  std::istringstream ckpt(ReadWholeFile(path));
  for (std::string line; std::getline(ckpt, line);) {
    if (line.starts_with("next ")) return line;
  }
  return "";
}

/// How a run that RunUntilCheckpointMoves stopped ended.
struct Stopped {
  bool moved = false;  ///< its checkpoint moved on and it was sent the signal
  int status = -1;     ///< exit status, 128 + the signal when one ended it
  std::string err;     ///< stderr
};

/// Starts the scan command in a child, with a checkpoint every 20 ms, waits
/// until the `next` line of its checkpoint `ckpt` has moved on from where it
/// stood, and sends it `signal` `extra` later. `moved` is false when the run
/// ended first, or hung for two minutes (a guard, not a measure).
Stopped RunUntilCheckpointMoves(const std::vector<std::string>& args, const std::string& ckpt,
                                int signal, std::chrono::milliseconds extra) {
  const std::string before = NextLine(ckpt);
  const std::string errPath = ckpt + ".err";
  const pid_t child = fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(null, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    setenv("CORVANIC_CHECKPOINT_EVERY_MS", "20", 1);
    headlesstest::ExecScan(args);
  }
  Stopped stopped;
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  int status = 0;
  bool ended = false;
  while (!stopped.moved && !ended && std::chrono::steady_clock::now() < guard) {
    ended = waitpid(child, &status, WNOHANG) == child;
    const std::string now = NextLine(ckpt);
    stopped.moved = !ended && !now.empty() && now != before;
    if (!stopped.moved) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (!ended) {
    if (stopped.moved) std::this_thread::sleep_for(extra);
    kill(child, stopped.moved ? signal : SIGKILL);
    waitpid(child, &status, 0);
  }
  stopped.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  stopped.err = ReadWholeFile(errPath);
  std::filesystem::remove(errPath);
  return stopped;
}

/// The number of a `next` line.
std::uint64_t NextNumber(const std::string& line) { return std::stoull(line.substr(5)); }

/// The command after "run the same command again:" on stderr, or "".
std::string SameCommandLine(const std::string& err) {
  static constexpr std::string_view kLead = "run the same command again:\n  ";
  const std::size_t at = err.find(kLead);
  if (at == std::string::npos) return "";
  const std::size_t begin = at + kLead.size();
  return err.substr(begin, err.find('\n', begin) - begin);
}

// Hard kills at random moments, each after the run has moved its checkpoint
// on and each followed by the same command, end in the file of one
// uninterrupted run; so does a last run stopped by Ctrl+C and followed by
// the command it prints.
TEST_F(Checkpoints, SurviveHardKills) {
  // Without the Fermat test LogB catches most composites, each with its
  // factor report; certification finds the composites it misses.
  const std::vector<std::string> scan = {"--no-fermat", "--certify", "--jobs=2", "1000000000",
                                         "1001000000"};
  headlesstest::RunOptions patient;
  patient.limit = std::chrono::seconds(120);
  const auto began = std::chrono::steady_clock::now();
  const Outcome whole = RunScan(scan, patient);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - began);
  ASSERT_EQ(whole.status, 0) << whole.err;

  const std::vector<std::string> args =
      With(scan, {"--output=" + path("rows"), "--checkpoint=" + path("ckpt")});
  std::mt19937 random(::testing::UnitTest::GetInstance()->random_seed());
  // Up to a 32nd of a run past the checkpoint's move: the kill falls
  // anywhere between two checkpoints, or while one is written, and the
  // kills leave the last run a good part of the range.
  std::uniform_int_distribution<long> extra(0, std::max<long>(20, took.count() / 32));
  std::uint64_t last = 0;
  int kills = 0;
  for (; kills < 12; ++kills) {
    const auto wait = std::chrono::milliseconds(extra(random));
    if (!RunUntilCheckpointMoves(args, path("ckpt"), SIGKILL, wait).moved) break;
    // The killed run went on from the checkpoint the kill before left.
    const std::string next = NextLine(path("ckpt"));
    ASSERT_FALSE(next.empty());
    EXPECT_GT(NextNumber(next), last) << next;
    last = NextNumber(next);
  }
  EXPECT_GE(kills, 5);

  const Stopped interrupted =
      RunUntilCheckpointMoves(args, path("ckpt"), SIGINT, std::chrono::milliseconds(0));
  ASSERT_TRUE(interrupted.moved);
  ASSERT_EQ(interrupted.status, 130) << interrupted.err;
  const std::string line = SameCommandLine(interrupted.err);
  ASSERT_FALSE(line.empty()) << interrupted.err;
  const Outcome rest = headlesstest::RunShellLine(line, patient);
  ASSERT_EQ(rest.status, 0) << line << "\n" << rest.err;
  EXPECT_TRUE(ReadWholeFile(path("rows")) == whole.out) << "the file differs from one run";
  // Run again when done: nothing changes.
  const Outcome again = RunScan(args);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(ReadWholeFile(path("rows")) == whole.out);
}

// A file that is not a whole checkpoint of this program is refused, and the
// rows file is left as it is.
TEST_F(Checkpoints, DamagedOnesAreRefused) {
  const std::vector<std::string> args = {"--output=" + path("rows"),
                                         "--checkpoint=" + path("ckpt"), "1", "3000"};
  ASSERT_EQ(RunScan(args).status, 0);
  const std::string rows = ReadWholeFile(path("rows"));
  const std::string good = ReadWholeFile(path("ckpt"));
  const std::string magic = good.substr(0, good.find('\n') + 1);
  auto without = [&](const std::string& key) {
    std::string text = good;
    const std::size_t at = text.find("\n" + key + " ") + 1;
    return text.erase(at, text.find('\n', at) + 1 - at);
  };
  struct Case {
    const char* name;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"without its first line", good.substr(magic.size())},
      {"another version", "corvanictest checkpoint 99\n" + good.substr(magic.size())},
      {"without a resume point", without("next")},
      {"counts that are no numbers", without("tested") + "tested many\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(path("ckpt"), std::ios::binary | std::ios::trunc) << c.text;
    const Outcome run = RunScan(args);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find(path("ckpt")), std::string::npos) << run.err;
    EXPECT_EQ(ReadWholeFile(path("rows")), rows);
  }
}

TEST_F(Checkpoints, CarriedRootWindowKeepsOneWindow) {
  const std::vector<std::string> scan = {
      "--root", "--exp=.01", "--window=" + TinyBound('1') + "-" + TinyBound('2'), "1190", "1600"};
  const Outcome one = RunScan(With(scan, {"--jobs=1"}));
  ASSERT_EQ(one.status, 0) << one.err;
  const std::vector<std::string> args =
      With(scan, {"--jobs=4", "--output=" + path("rows"), "--checkpoint=" + path("ckpt")});
  const Outcome run = RunScan(args);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("one worker"), std::string::npos) << run.err;
  EXPECT_TRUE(ReadWholeFile(path("rows")) == one.out);

  // The checkpoint moved back to 1400, as a kill would have left it.
  const std::string kept = one.out.substr(0, one.out.find("composites\t1400 "));
  std::string ckpt = ReadWholeFile(path("ckpt"));
  ckpt.replace(ckpt.find("next "), ckpt.find('\n', ckpt.find("next ")) - ckpt.find("next "),
               "next 1400");
  ckpt.replace(ckpt.find("length "), ckpt.find('\n', ckpt.find("length ")) - ckpt.find("length "),
               "length " + std::to_string(kept.size()));
  char crc[24];
  std::snprintf(crc, sizeof crc, "crc32 %08x", static_cast<unsigned>(headless::Crc32(kept)));
  ckpt.replace(ckpt.find("crc32 "), 14, crc);
  std::ofstream(path("ckpt"), std::ios::binary | std::ios::trunc) << ckpt;
  const Outcome again = RunScan(args);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.err.find("replaying the numbers from 1190"), std::string::npos) << again.err;
  EXPECT_TRUE(ReadWholeFile(path("rows")) == one.out);
}

TEST_F(Checkpoints, OneForAnotherCommandIsRefused) {
  const std::string rows = "--output=" + path("rows");
  const std::string ckpt = "--checkpoint=" + path("ckpt");
  ASSERT_EQ(RunScan({rows, ckpt, "1", "3000"}).status, 0);
  const std::string kept = ReadWholeFile(path("rows"));
  for (const std::vector<std::string>& other :
       {std::vector<std::string>{rows, ckpt, "1", "3001"},
        std::vector<std::string>{rows, ckpt, "--root", "1", "3000"}}) {
    const Outcome run = RunScan(other);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("belongs to another command"), std::string::npos) << run.err;
    EXPECT_EQ(ReadWholeFile(path("rows")), kept);
  }
  // Another number of workers is the same command.
  EXPECT_EQ(RunScan({rows, ckpt, "--jobs=3", "1", "3000"}).status, 0);
  EXPECT_EQ(RunScan({"--checkpoint=" + path("other"), "1", "10"}).status, 2);  // no --output
}

TEST_F(Checkpoints, SummaryCountsTheWholeRun) {
  const Outcome run = RunScan({"--summary=" + path("sum.json"), "--jobs=3", "1", "30"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string json = ReadWholeFile(path("sum.json"));
  EXPECT_EQ(json.rfind("{\"primes\": 10, \"composites\": 20, \"ignored\": 0, \"resistant\": 0, "
                       "\"pseudoprimes\": 0, \"tested\": 29, \"elapsed_seconds\": ",
                       0),
            0u)
      << json;
  EXPECT_NE(json.find("\"exit_reason\": \"completed\", \"exit_status\": 0}"), std::string::npos)
      << json;

  const Outcome failed =
      RunScan({"--summary=" + path("err.json"), "--root", "--exp=0", "--no-logb", "23", "30"});
  EXPECT_EQ(failed.status, 1);
  const std::string error = ReadWholeFile(path("err.json"));
  // 23 is a prime; 24 to 28 are composites; 29 reaches the window 0 - 0.
  EXPECT_NE(error.find("\"primes\": 1, \"composites\": 5,"), std::string::npos) << error;
  EXPECT_NE(error.find("\"exit_reason\": \"error\", \"exit_status\": 1, \"error\": \"Division by "
                       "zero\"}"),
            std::string::npos)
      << error;
}

}  // namespace
