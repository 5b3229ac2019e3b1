// SPDX-License-Identifier: GPL-3.0-or-later
// The one-run window on this thread (RunOneWorker in ScanRuns.h): the
// options go into a window of the headless host, Test is pressed, and the
// rows are collected as the lists receive them.

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "headless/HeadlessPlatform.h"
#include "headless/MessageText.h"
#include "headless/Progress.h"
#include "headless/ResumeLine.h"
#include "headless/RowWriter.h"
#include "headless/ScanOptions.h"
#include "headless/ScanPlan.h"
#include "headless/ScanRuns.h"
#include "headless/WindowRows.h"
#include "platform/NumberText.h"
#include "platform/RunError.h"
#include "scan/RunControl.h"
#include "scan/RunEnd.h"
#include "ui/Form1.h"
#include "window/Behaviour.h"
#include "window/OptionHandlers.h"

namespace headless {

namespace {

using platform::Number;

/// Signals that the tests ask the command to raise at chosen numbers
/// (CORVANIC_SCAN_TEST_SIGNALS="INT@1000,TERM@1005"): each is raised once a
/// row of its number, or of a later one, has been filed, as if it had come
/// from outside at that moment.
struct TestSignal {
  int signal;
  platform::Number at;
};

std::vector<TestSignal> TestSignals(const platform::NumberFormat& format) {
  std::vector<TestSignal> signals;
  const char* plan = std::getenv("CORVANIC_SCAN_TEST_SIGNALS");
  if (plan == nullptr) return signals;
  std::string_view rest = plan;
  while (!rest.empty()) {
    const std::string_view item = rest.substr(0, rest.find(','));
    rest.remove_prefix(std::min(rest.size(), item.size() + 1));
    const std::size_t at = item.find('@');
    if (at == std::string_view::npos) continue;
    const std::string_view name = item.substr(0, at);
    const int signal = name == "INT" ? SIGINT : name == "TERM" ? SIGTERM : name == "HUP" ? SIGHUP : 0;
    if (signal == 0) continue;
    try {
      signals.push_back({signal, platform::ParseNumber(item.substr(at + 1), format)});
    } catch (const platform::RunError&) {
    }
  }
  return signals;
}

/// One run of the window: set up in named steps, then run.
class OneWorkerRun {
 public:
  OneWorkerRun(const std::string& program, const ScanOptions& options, const Plan& plan,
               RowWriter& out, const std::function<double()>& elapsed)
      : program_(program), options_(options), plan_(plan), out_(out), elapsed_(elapsed) {}

  Outcome run() {
    prepareWindow();
    chooseLists();
    markBoundaries();
    observeRows();
    Progress progress(out_, plan_.range ? std::optional<Number>(plan_.first) : std::nullopt,
                      plan_.range ? std::optional<Number>(plan_.last) : std::nullopt);
    handleHost(progress);

    HeadlessPlatform::CatchSignals();
    form_.Command1.click();
    HeadlessPlatform::StopHeartbeat();
    // A stopped run ends at a number boundary: a number given up on a
    // standing stop is tested again from its start by the resumed run.
    const scan::RunEnd end = behaviour_.lastRunEnd().value_or(scan::RunEnd{});
    if (end.isStopped()) {
      out_.flushFinished();
    } else {
      out_.flushAll();
    }
    progress.clear();
    return outcomeOf(end);
  }

 private:
  /// The options in the window, and the stretch of the plan as its run's
  /// bounds (a replay runs from the range's start).
  void prepareWindow() {
    host_.attach(form_);
    form_.rowTextBudget().setLimit(0);  // rows are printed as filed: keep only each list's newest
    ApplyOptions(form_, options_);
    if (plan_.range) {
      form_.state.fromN = plan_.replay ? std::nullopt : std::optional<Number>(plan_.first);
      form_.state.toN = plan_.last;
    }
    testSignals_ = TestSignals(host_.numberFormat());
  }

  /// The lists whose rows are printed: --quiet and --lists leave some out.
  void chooseLists() {
    if (!options_.isSet(ScanOption::Quiet)) written_ = ListsOption(options_);
  }

  /// The writer learns the boundary after the last finished number, for a
  /// cut of the output at a stop.
  void markBoundaries() {
    finished_ = RowMark{out_.length(), plan_.first, {}};
    if (plan_.range) out_.startAt(finished_);
    out_.markFinished = [this] {
      if (lastFinished_) finished_.next = *lastFinished_ + 1;
      return finished_;
    };
    out_.stopRequested = [] { return HeadlessPlatform::FirstSignal() != 0; };
  }

  /// Every row filed in the stretch (the numbers replayed before it file
  /// none) is counted and, in a written list, printed; a primes or
  /// composites row finishes its number, since every number ends in one of
  /// them, after any row of the other lists. A single number's verdict
  /// follows its number's row.
  void observeRows() {
    rows_.emplace(form_, plan_.replay ? std::optional<Number>(plan_.first) : std::nullopt,
                  [this, format = FormatOption(options_)](std::size_t list, const std::string& text) {
                    if (written_[list]) out_.row(format, kRowListNames[list], form_.state.curN, text);
                    if (list != kVerdictRows) {
                      ++counts_.rows[list];
                      if (list == kPrimeList || list == kCompositeList) finishNumber();
                    }
                    stopOnFailedWrite();
                    if (list != kVerdictRows) raiseTestSignals();
                  });
  }

  void finishNumber() {
    lastFinished_ = form_.state.curN;
    finished_.length = out_.length();
    finished_.counts.rows = counts_.rows;
    finished_.counts.tested = rows_->tested();
    out_.finishNumber();
  }

  /// A failed write ends the run after the number under test (the rows
  /// are dropped from then on); the command reports the failure.
  void stopOnFailedWrite() {
    if (!out_.failure() || stoppedOnFailure_) return;
    stoppedOnFailure_ = true;
    scan::PauseRun(form_);
  }

  void raiseTestSignals() {
    while (!testSignals_.empty() && form_.state.curN >= testSignals_.front().at) {
      std::raise(testSignals_.front().signal);
      testSignals_.erase(testSignals_.begin());
    }
  }

  /// The heartbeat writes the finished rows and the progress line; a second
  /// stop signal ends the program with the resume line of the first number
  /// not finished.
  void handleHost(Progress& progress) {
    host_.onHeartbeat = [this, &progress] {
      out_.flushFinished();
      stopOnFailedWrite();
      if (out_.failure()) return;
      progress.show(form_.state.curN, rows_->tested(), elapsed_());
    };
    host_.onStopAtOnce = [this, &progress](int signal) {
      out_.flushFinished();
      progress.clear();
      const Number from = out_.cut()     ? out_.cut()->next
                          : lastFinished_ ? *lastFinished_ + 1
                                          : form_.state.startN;
      EndAtOnce(program_, options_, out_, from, plan_.range ? plan_.last : form_.state.endN,
                signal);
    };
  }

  Outcome outcomeOf(const scan::RunEnd& end) const {
    // Only a signal stops a run here; its number makes the exit status.
    const int signal =
        HeadlessPlatform::FirstSignal() != 0 ? HeadlessPlatform::FirstSignal() : SIGINT;
    if (out_.cut()) {
      // A stop cut the output short of the run's end: the run goes on there.
      return CutOutcome(out_.cut()->next, out_.cut()->counts, signal);
    }
    Outcome outcome = OutcomeOf(end, signal);
    outcome.counts.rows = counts_.rows;
    outcome.counts.tested = rows_->testedInStretch();
    return outcome;
  }

  const std::string& program_;
  const ScanOptions& options_;
  const Plan& plan_;
  RowWriter& out_;
  const std::function<double()>& elapsed_;

  HeadlessPlatform host_;
  ui::Form1 form_{host_};
  const window::Behaviour behaviour_{form_};
  RowLists written_;  ///< the rows printed (--quiet and --lists leave some out)
  std::optional<WindowRows> rows_;  ///< the window's rows, once its options are in
  RowCounts counts_;  ///< rows filed in the stretch, per list
  std::vector<TestSignal> testSignals_;
  bool stoppedOnFailure_ = false;   ///< a failed write has asked the run to stop
  /// The last number whose rows are all filed, for a stop at once, and the
  /// boundary after it, for a cut of the output at a stop.
  std::optional<Number> lastFinished_;
  RowMark finished_;
};

}  // namespace

void EndAtOnce(const std::string& program, const ScanOptions& options, const RowWriter& out,
               const Number& from, const Number& last, int signal) {
  const Outcome end = StoppedAtOnceOutcome(out.failure(), signal);
  if (out.failure()) {
    // No row after the failure, so no resume line either: the run ends as
    // its failed write, whatever signals came after it.
    if (!end.error.empty()) std::fprintf(stderr, "Error: %s\n", Escaped(end.error).c_str());
  } else {
    PrintStoppedAtOnce(program, options, from, last);
  }
  std::fflush(stderr);
  std::_Exit(end.status());
}

bool TestSignalsAsked() { return std::getenv("CORVANIC_SCAN_TEST_SIGNALS") != nullptr; }

Outcome RunOneWorker(const std::string& program, const ScanOptions& options, const Plan& plan,
                     RowWriter& out, const std::function<double()>& elapsed) {
  OneWorkerRun run(program, options, plan, out, elapsed);
  return run.run();
}

}  // namespace headless
