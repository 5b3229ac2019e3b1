// SPDX-License-Identifier: GPL-3.0-or-later
// Work that runs long: the factor report of a pseudoprime with two large
// prime factors, with and without a stop request, the residue text of a LogB bound
// of a hundred million, and the sampling texts whose loops a stop cannot end.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/NumberText.h"
#include "reliability/Oracle.h"
#include "scan/ScanRun.h"
#include "support/FreshWindow.h"
#include "ui/Form1.h"

namespace reliability {
namespace {

// 7 * 100000007 * 100000037: LogB catches it at 7; the cofactor left after
// the 7 has no divisor below 10^8, which trial division would need 10^8
// divisions to show.
constexpr u128 kSmallFactor = 7;
constexpr u128 kLargeP = 100000007;
constexpr u128 kLargeQ = 100000037;

TEST(LongWork, LargeFactorsEndTheReportAtOnceAndAStandingStopPausesTheRun) {
  ASSERT_TRUE(IsPrime(kLargeP) && IsPrime(kLargeQ));
  const u128 n = kSmallFactor * kLargeP * kLargeQ;
  const std::string number = ToText(n);
  struct Case {
    const char* name;
    bool stopInTheSampling;
    std::string primeFactors;
  };
  const Case cases[] = {
      {"no stop: the whole factorisation", false, "7 * 100000007 * 100000037"},
      // A stop requested while the number is sampled stands when its report
      // starts: the primality test gives up at once and the number itself is
      // the only factor, as the unfinished cofactor always is.
      {"stop during the sampling", true, platform::FormatGeneral(static_cast<double>(n))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::FreshWindow fresh;
    testsupport::FakePlatform& fake = fresh.platform;
    ui::Form1& form = fresh.form;
    form.ckFermat.userToggle();  // off: the number goes straight to the sampling
    form.txStart.userEdit(number);
    form.txEnd.userEdit(ToText(n + 100));
    if (c.stopInTheSampling) {
      fake.at(1, [&] {
        ASSERT_EQ(form.lsPseudo.listCount(), 0) << "the report has not started";
        form.Command2.click();
      });
    }
    form.Command1.click();

    ASSERT_GE(form.lsPseudo.listCount(), 1);
    const std::string& line = form.lsPseudo.list(0);
    EXPECT_EQ(line.substr(0, line.find("; Perfect Squares: ")),
              number + ": B6=1; Prime Factors: " + c.primeFactors);
    EXPECT_EQ(form.txErr.text(), "Status: Normal");
    if (!c.stopInTheSampling) continue;
    // The run paused after the number, as after any stop, and resumes at
    // the next one (even, so the filter files it at once).
    EXPECT_EQ(form.state.resumeN.toText(), ToText(n + 1));
    EXPECT_FALSE(form.state.isRunning);
    EXPECT_EQ(form.Command2.caption(), "&Clear");
    ASSERT_EQ(form.lsComp.listCount(), 1);
    EXPECT_EQ(form.lsComp.list(0).substr(0, number.size() + 3), number + "   ");
    EXPECT_EQ(form.lbPseudos.caption(), " 1");
    fake.at(fake.yields + 1, [&] { form.Command2.click(); });
    form.Command1.click();
    ASSERT_EQ(form.lsComp.listCount(), 2);
    EXPECT_EQ(form.lsComp.list(1).substr(0, number.size()), ToText(n + 1));
  }
}

TEST(LongWork, AHundredMillionResiduesKeepTheRowWithinTheCap) {
  testsupport::FreshWindow fresh;
  ui::Form1& form = fresh.form;
  form.txLogB.userEdit("1.001");  // bound (ln n / ln 1.001)^2 = 191 million
  form.txLogx.userEdit("^2");
  form.txStart.userEdit("1000003");
  form.txEnd.userEdit("");
  form.Command1.click();

  ASSERT_EQ(form.lsPrimes.listCount(), 1) << form.txErr.text();
  // ln 1000003 / ln 1.001 = 13822.42, squared 191059299.6.
  EXPECT_EQ(form.lbLogR.caption(), "< 191059299");
  const std::string& row = form.lsPrimes.list(0);
  // 1000003 leaves 1, 1, 3, 4 on division by 6, 3, 5, 7.
  const std::string head = "1000003   :   1;   1   3   4";
  EXPECT_EQ(row.substr(0, head.size()), head);
  EXPECT_LE(row.size(), head.size() + scan::kMaxResidueText + 40);
  // The residues that did not fit are counted at the end: stored and
  // counted together are all odd k from 3 to 191059299.
  const std::size_t note = row.rfind("   ... (");
  ASSERT_NE(note, std::string::npos);
  ASSERT_TRUE(row.ends_with(" more residues)"));
  const std::uint64_t omitted = std::stoull(row.substr(note + 8));
  std::uint64_t stored = 0;
  for (std::size_t at = row.find(";   "); at < note; at = row.find("   ", at + 3)) ++stored;
  EXPECT_EQ(stored + omitted, 95529649u);
}

// Sampling texts that make a number's work practically unbounded: the
// user's stop request must still end the run (the stage gives the number up
// once the request has stood long enough). Each case runs in a child process
// with a time limit, so a regression shows as a failure, not a hung suite.
struct Unbounded {
  const char* name;
  platform::TextBox ui::Form1::*field;
  const char* text;
  bool root;
};

TEST(LongWork, EverySamplingTextLetsAStopEndTheRun) {
  const Unbounded cases[] = {
      {"LogB multiplier of 10^27", &ui::Form1::txLogx, "1e27", false},
      {"LogB power of 100", &ui::Form1::txLogx, "^100", false},
      // Divisors above n never divide it: half a million million of them.
      {"Root exponent of 0.5", &ui::Form1::txExp, "0.5", true},
      {"Root window far above n", &ui::Form1::txCubeRoot, "1e10-1e20", true},
  };
  for (const Unbounded& c : cases) {
    SCOPED_TRACE(c.name);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      testsupport::FreshWindow fresh;
      testsupport::FakePlatform& fake = fresh.platform;
      ui::Form1& form = fresh.form;
      if (c.root) form.ckCube.userToggle();
      (form.*c.field).userEdit(c.text);
      form.txStart.userEdit("1000003");
      form.txEnd.userEdit("1000010");
      // The user presses pause at the first yield and again at every one.
      fake.onEveryYield = [&] {
        if (!form.state.stopRequested) form.Command2.click();
      };
      form.Command1.click();
      _exit(form.state.isRunning ? 3 : 0);
    }
    int status = 0;
    bool done = false;
    for (int i = 0; i < 50 && !done; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      done = waitpid(child, &status, WNOHANG) == child;
    }
    if (!done) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
    EXPECT_TRUE(done) << "still running after 5 s despite the stop request";
    // Ended by the run's own end, paused: not by a signal, and not still running.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
  }
}

}  // namespace
}  // namespace reliability
