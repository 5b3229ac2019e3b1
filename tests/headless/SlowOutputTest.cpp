// SPDX-License-Identifier: GPL-3.0-or-later
// An output that takes nothing (a pipe nobody reads) holds the scan back:
// the rows waiting stay within a few megabytes instead of the scan running
// on and keeping every row it makes in memory.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "headless/RunScan.h"

namespace {

/// The resident memory of process `pid` in kB, or -1 when it has ended.
long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      long kb = -1;
      status >> kb;
      return kb;
    }
    status.ignore(1 << 16, '\n');
  }
  return -1;
}

/// The most memory `corvanictest scan ARGS` holds within `watch` with its
/// stdout a pipe that is never read; the program is killed then.
long PeakResidentKbOnAFullPipe(const std::vector<std::string>& args,
                               std::chrono::milliseconds watch) {
  int ends[2];
  if (pipe(ends) != 0) std::abort();
  const pid_t child = fork();
  if (child == 0) {
    dup2(ends[1], STDOUT_FILENO);
    close(ends[0]);
    close(ends[1]);
    headlesstest::ExecScan(args);
  }
  close(ends[1]);
  long peak = 0;
  const auto until = std::chrono::steady_clock::now() + watch;
  while (std::chrono::steady_clock::now() < until) {
    const long kb = ResidentKb(child);
    if (kb < 0) break;
    peak = std::max(peak, kb);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(ends[0]);
  return peak;
}

TEST(SlowOutput, AFullPipeHoldsTheScanBack) {
  // A gigabyte of rows or more: written on a second or two if nothing held
  // the scan back.
  for (const char* jobs : {"--jobs=1", "--jobs=4"}) {
    SCOPED_TRACE(jobs);
    const long peakKb = PeakResidentKbOnAFullPipe({jobs, "100000000000", "100100000000"},
                                                  std::chrono::milliseconds(2500));
    EXPECT_GT(peakKb, 0);
    EXPECT_LT(peakKb, 192 * 1024) << "rows kept in memory for a pipe that takes none";
  }
}

}  // namespace
