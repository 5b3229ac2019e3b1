// SPDX-License-Identifier: GPL-3.0-or-later
// The stop signals' handler counts the first and the second signal. A second
// signal that arrives while the first one's handler runs must still count as
// the second: were it let in halfway, the two counts could overwrite each
// other and one signal be lost.
//
// The moment is made exact by tracing a child process: it is stepped
// instruction by instruction through the handler of its SIGINT, and a SIGTERM
// is sent after each number of steps in turn. Counted as the second, the
// SIGTERM gives the default handling back, so the child's SIGHUP after it
// ends the child.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>

#include "headless/HeadlessPlatform.h"

namespace {

constexpr int kNoTrace = 77;  ///< the child's status when it cannot be traced

extern "C" void Ignore(int) {}

/// The child: catches the stop signals, raises SIGINT, then SIGUSR1 to mark
/// that its SIGINT has been handled, then SIGHUP. It returns from the
/// SIGHUP only if one of the two stop signals before was lost.
[[noreturn]] void Child() {
  if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(kNoTrace);
  raise(SIGSTOP);
  headless::HeadlessPlatform::InstallStopHandlers();
  signal(SIGUSR1, Ignore);
  raise(SIGINT);
  raise(SIGUSR1);
  raise(SIGHUP);
  _exit(0);
}

/// Resumes the stopped child by `request`, delivering `signal` (0: none).
void Resume(__ptrace_request request, pid_t child, int signal) {
  ptrace(request, child, nullptr, reinterpret_cast<void*>(static_cast<std::intptr_t>(signal)));
}

struct Traced {
  int status = 0;          ///< the child's wait status
  bool pastINT = false;    ///< the steps ran out of the SIGINT handling first
};

/// Runs the child, sending SIGTERM once it has executed `steps` instructions
/// from the start of its SIGINT handler (or once it is past the handling).
Traced RunWithTermAfter(int steps) {
  const pid_t child = fork();
  if (child == 0) Child();
  Traced traced;
  int& status = traced.status;
  waitpid(child, &status, 0);
  if (!WIFSTOPPED(status)) return traced;  // could not be traced
  ptrace(PTRACE_SETOPTIONS, child, nullptr, reinterpret_cast<void*>(std::intptr_t{PTRACE_O_EXITKILL}));
  Resume(PTRACE_CONT, child, 0);
  bool stepping = false, sent = false;
  int stepped = 0;
  while (waitpid(child, &status, 0) == child && WIFSTOPPED(status)) {
    const int signal = WSTOPSIG(status);
    if (signal == SIGINT && !stepping) {
      stepping = true;  // deliver it and stop at the handler's first instruction
      Resume(PTRACE_SINGLESTEP, child, SIGINT);
    } else if (stepping && !sent && (signal == SIGTRAP || signal == SIGUSR1)) {
      if (signal == SIGTRAP && stepped++ < steps) {
        Resume(PTRACE_SINGLESTEP, child, 0);
      } else {
        traced.pastINT = signal == SIGUSR1;
        sent = true;
        kill(child, SIGTERM);
        Resume(PTRACE_CONT, child, 0);
      }
    } else {
      Resume(PTRACE_CONT, child, signal == SIGUSR1 ? 0 : signal);
    }
  }
  return traced;
}

TEST(StopSignals, ASecondSignalDuringTheFirstHandlerIsCounted) {
  int steps = 0;
  for (bool past = false; !past && steps < 10000; ++steps) {
    SCOPED_TRACE(testing::Message() << "SIGTERM after " << steps << " instructions");
    const Traced traced = RunWithTermAfter(steps);
    if (WIFEXITED(traced.status) && WEXITSTATUS(traced.status) == kNoTrace) {
      GTEST_SKIP() << "this system does not let a process be traced";
    }
    past = traced.pastINT;
    ASSERT_TRUE(WIFSIGNALED(traced.status))
        << "the SIGHUP did not end the child: a signal was lost";
    EXPECT_EQ(WTERMSIG(traced.status), SIGHUP);
  }
  // Every moment of the handling was tried.
  EXPECT_GT(steps, 10);
  EXPECT_LT(steps, 10000);
}

}  // namespace
