// SPDX-License-Identifier: GPL-3.0-or-later
// Stop signals from outside on both engines: a signal ignored when the
// program starts stays ignored (nohup), a signal sent before the handlers
// exist still stops the run with a resume line, two signals end the run with
// the first one's status, and a stop is honoured within two seconds on a
// pipe that a slow reader drains, the output cut at a number boundary whose
// resume line writes exactly the rest.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "headless/RunScan.h"
#include "headless/ScanFolder.h"

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

struct Sent {
  milliseconds after;  ///< after the previous one (the first: after the first output)
  int signal;
};

struct Start {
  std::vector<int> ignored;  ///< signals ignored when the program starts
  std::vector<int> blocked;  ///< signals blocked when it starts, each already sent
  int readerBytesPerSecond = 0;  ///< stdout drained at this rate; 0: as fast as it comes
};

struct Ended {
  int status = -1;
  bool timedOut = false;
  milliseconds afterLastSignal{0};  ///< from the last signal sent to the end
  std::string out, err;
};

/// Runs `corvanictest scan ARGS` with stdout into a pipe read by a thread,
/// and sends `signals` from outside.
Ended RunSignalled(const std::vector<std::string>& args, const Start& start, const std::vector<Sent>& signals) {
  int ends[2];
  if (pipe(ends) != 0) std::abort();
  char errPath[] = "/tmp/corvanic-signals-errXXXXXX";
  const int errFd = mkstemp(errPath);
  const pid_t child = fork();
  if (child == 0) {
    // Only what the case sets, whatever this process was started with.
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
    for (const int s : start.ignored) signal(s, SIG_IGN);
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int s : start.blocked) sigaddset(&blocked, s);
    sigprocmask(SIG_SETMASK, &blocked, nullptr);
    // Pending across exec: sent before the program's first instruction.
    for (const int s : start.blocked) kill(getpid(), s);
    dup2(ends[1], STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    close(ends[0]);
    close(ends[1]);
    close(errFd);
    headlesstest::ExecScan(args);
  }
  close(ends[1]);

  Ended ended;
  std::atomic<bool> output{false};
  std::atomic<bool> gone{false};  // the program has ended: the rest is read at once
  std::thread reader([&] {
    char block[65536];
    const std::size_t step = start.readerBytesPerSecond > 0
                                 ? static_cast<std::size_t>(start.readerBytesPerSecond / 10)
                                 : sizeof block;
    while (true) {
      const ssize_t n = read(ends[0], block, step);
      if (n <= 0) break;
      ended.out.append(block, static_cast<std::size_t>(n));
      output = true;
      if (start.readerBytesPerSecond > 0 && !gone) std::this_thread::sleep_for(milliseconds(100));
    }
  });

  const auto began = Clock::now();
  auto due = Clock::time_point::max();
  std::size_t sent = 0;
  Clock::time_point lastSignal = began;
  int wstatus = 0;
  while (waitpid(child, &wstatus, WNOHANG) != child) {
    const auto now = Clock::now();
    if (due == Clock::time_point::max() && output && !signals.empty()) due = now + signals[0].after;
    while (sent < signals.size() && now >= due) {
      kill(child, signals[sent].signal);
      lastSignal = Clock::now();
      if (signals[sent].signal == SIGSTOP) waitpid(child, &wstatus, WUNTRACED);
      if (++sent < signals.size()) due = lastSignal + signals[sent].after;
    }
    if (now - began > std::chrono::seconds(30) ||
        (sent == signals.size() && !signals.empty() && now - lastSignal > std::chrono::seconds(8))) {
      kill(child, SIGKILL);
      waitpid(child, &wstatus, 0);
      ended.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(milliseconds(2));
  }
  ended.afterLastSignal = std::chrono::duration_cast<milliseconds>(Clock::now() - lastSignal);
  gone = true;
  reader.join();
  close(ends[0]);
  close(errFd);
  ended.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  ended.err = headlesstest::ReadWholeFile(errPath);
  unlink(errPath);
  return ended;
}

/// The rows the printed resume line writes (run on four workers: the same
/// bytes, sooner).
std::string RestOf(const std::string& err) {
  std::string line = headlesstest::ResumeLine(err);
  if (const std::size_t at = line.find(" --jobs=1 "); at != std::string::npos) {
    line.replace(at, 10, " --jobs=4 ");
  }
  const headlesstest::ScanResult rest = headlesstest::RunShellLine(line);
  EXPECT_EQ(rest.status, 0) << line << "\n" << rest.err;
  return rest.out;
}

TEST(Signals, StopTheRunAsTheCallerMeans) {
  // Three thousand Fermat bases per prime: a second or more of work on four
  // workers, short rows.
  const std::vector<std::string> scan = {"--mode=all", "--bases=3000", "1000000000", "1000150000"};
  std::vector<std::string> whole = scan;
  whole.insert(whole.begin(), "--jobs=4");
  const headlesstest::ScanResult one = headlesstest::RunScan(whole);
  ASSERT_EQ(one.status, 0) << one.err;

  struct Case {
    const char* name;
    Start start;
    std::vector<Sent> signals;
    int status;
  };
  const std::vector<Case> cases = {
      {"SIGHUP ignored at start, as under nohup", {{SIGHUP}, {}},
       {{milliseconds(150), SIGHUP}, {milliseconds(150), SIGINT}}, 130},
      {"SIGTERM sent before the handlers are in place", {{}, {SIGTERM}}, {}, 143},
      // Both wait while the program is stopped; the kernel hands SIGINT
      // over first (the lower number), so it is the first signal.
      {"two signals: the first one's status",
       {},
       {{milliseconds(200), SIGSTOP},
        {milliseconds(0), SIGTERM},
        {milliseconds(0), SIGINT},
        {milliseconds(0), SIGCONT}},
       130},
  };
  for (const Case& c : cases) {
    for (const char* jobs : {"--jobs=1", "--jobs=4"}) {
      SCOPED_TRACE(std::string(c.name) + " " + jobs);
      std::vector<std::string> args = scan;
      args.insert(args.begin(), jobs);
      const Ended run = RunSignalled(args, c.start, c.signals);
      EXPECT_FALSE(run.timedOut) << run.err;
      EXPECT_EQ(run.status, c.status) << run.err;
      if (headlesstest::ResumeLine(run.err).empty()) {
        ADD_FAILURE() << "no resume line: " << run.err;
        continue;
      }
      EXPECT_TRUE(run.out + RestOf(run.err) == one.out);
    }
  }
}

// A reader that takes 10 kB a second: the stop ends the program within two
// seconds, whether the run is still scanning (1 MB blocks wait for the
// reader) or has scanned everything and only its rows are left to write,
// and whether the rows tell their own number boundaries (every list,
// tab-separated) or the engine marks them (JSON lines, lists left out).
TEST(Signals, AStopIsHonouredOnASlowPipe) {
  const std::vector<std::vector<std::string>> runs = {
      {"1", "300000"},
      {"1", "30000"},
      {"100000000000", "100001000000"},
      {"--format=jsonl", "100000000000", "100001000000"},
      {"--lists=primes", "100000000000", "100001000000"},
      {"--format=jsonl", "--lists=composites,pseudoprimes", "1", "300000"},
  };
  for (const std::vector<std::string>& args : runs) {
    const headlesstest::ScanResult one = headlesstest::RunScan(args);
    ASSERT_EQ(one.status, 0) << one.err;
    for (const char* jobs : {"--jobs=1", "--jobs=4"}) {
      std::vector<std::string> withJobs = args;
      withJobs.insert(withJobs.begin(), jobs);
      std::string name;
      for (const std::string& word : withJobs) name += word + " ";
      SCOPED_TRACE(name);
      Start slow;
      slow.readerBytesPerSecond = 10000;
      const Ended run = RunSignalled(withJobs, slow, {{milliseconds(1000), SIGINT}});
      ASSERT_FALSE(run.timedOut) << "the stop waited for the reader";
      EXPECT_LT(run.afterLastSignal, milliseconds(2000));
      EXPECT_EQ(run.status, 130) << run.err;
      ASSERT_TRUE(run.out.ends_with("\n"));
      EXPECT_LT(run.out.size(), one.out.size());
      EXPECT_TRUE(run.out + RestOf(run.err) == one.out) << run.err;
    }
  }
}

using SlowList = headlesstest::ScanFolder;

// The lines of --numbers on a slow pipe: the stop cuts the rows after a
// line done that the list marked (the rows cannot tell where a line's rows
// end), within two seconds, and the rows written are those of the lines it
// names.
TEST_F(SlowList, AStopCutsTheRowsAfterTheLinesItNames) {
  std::ostringstream lines;
  for (int i = 0; i < 100000; ++i) lines << 100000000000 + 7 * i << "\n";
  const std::string all = lines.str();
  headlesstest::WriteFile(path("numbers"), all);
  // Root rows of some 50 kB each: a group's rows are cut after a line
  // inside it.
  for (const char* format : {"--format=tsv", "--format=jsonl", "--root"}) {
    SCOPED_TRACE(format);
    Start slow;
    slow.readerBytesPerSecond = 10000;
    const Ended run = RunSignalled({format, "--jobs=2", "--numbers=" + path("numbers")}, slow,
                                   {{milliseconds(1000), SIGINT}});
    ASSERT_FALSE(run.timedOut) << "the stop waited for the reader";
    EXPECT_LT(run.afterLastSignal, milliseconds(2000));
    EXPECT_EQ(run.status, 130) << run.err;
    std::smatch done;
    ASSERT_TRUE(std::regex_search(run.err, done, std::regex("after line ([0-9]+) of"))) << run.err;
    const std::size_t count = std::stoul(done[1]);
    ASSERT_GT(count, 0u);
    std::size_t end = 0;
    for (std::size_t i = 0; i < count; ++i) end = all.find('\n', end) + 1;
    headlesstest::WriteFile(path("head"), all.substr(0, end));
    EXPECT_TRUE(run.out ==
                headlesstest::RunScan({format, "--numbers=" + path("head")}).out);
  }
}

}  // namespace
