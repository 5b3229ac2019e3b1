// SPDX-License-Identifier: GPL-3.0-or-later
// The range scan's runs (ScanRuns.h): the parallel scan of the command's
// stretch, a range the window refuses, and the stop at once.

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "headless/CheckpointSink.h"
#include "headless/HeadlessPlatform.h"
#include "headless/Jobs.h"
#include "headless/MessageText.h"
#include "headless/Progress.h"
#include "headless/ResumeLine.h"
#include "headless/RowWriter.h"
#include "headless/ScanOptions.h"
#include "headless/ScanPlan.h"
#include "headless/ScanRuns.h"
#include "platform/NumberText.h"
#include "platform/RunError.h"
#include "scan/RunControl.h"
#include "scan/RunEnd.h"
#include "ui/Form1.h"
#include "window/Behaviour.h"
#include "window/OptionHandlers.h"

namespace headless {

using platform::Number;

namespace {

/// CORVANIC_SCAN_ENGINE=window keeps the batch engine out: every number is
/// scanned on a window, as the batch engine is checked against and as the
/// window's own speed is compared with.
bool WindowsOnly() {
  const char* engine = std::getenv("CORVANIC_SCAN_ENGINE");
  return engine != nullptr && std::string_view(engine) == "window";
}

/// Signals that the tests ask the command to raise at chosen numbers
/// (CORVANIC_SCAN_TEST_SIGNALS="INT@1000,TERM@1005"): each is raised once
/// the rows of its number, or of the first number of the range above it,
/// are written, as if it had come from outside just then.
struct TestSignal {
  int signal;
  Number at;
};

std::vector<TestSignal> TestSignals() {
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
      signals.push_back({signal, platform::ParseNumber(item.substr(at + 1), platform::NumberFormat{})});
    } catch (const platform::RunError&) {
    }
  }
  return signals;
}

/// The stop the tests' signals ask for: the last number of the stretch
/// whose rows are written before they come, and the signals raised then.
/// None when no signal names a number up to the stretch's end.
struct TestStop {
  Number last;
  std::vector<int> signals;
};

std::optional<TestStop> TestStopOf(const Plan& plan) {
  std::optional<TestStop> stop;
  for (const TestSignal& signal : TestSignals()) {
    // The first number of the stretch at or above the one named.
    const Number n = std::max(plan.first, scan::FirstNumberFrom(plan.range->startN, signal.at));
    if (n > plan.last) continue;
    if (!stop || n < stop->last) stop = TestStop{n, {}};
    if (n == stop->last) stop->signals.push_back(signal.signal);
  }
  return stop;
}

/// The options' window and rows over the plan's stretch.
JobsPlan JobsPlanOf(const ScanOptions& options, const Plan& plan) {
  JobsPlan jobs;
  jobs.batch = !WindowsOnly();
  jobs.prepare = [&options](ui::Form1& form) { ApplyOptions(form, options); };
  jobs.first = plan.first;
  jobs.last = plan.last;
  jobs.lists = ListsOption(options);
  jobs.format = FormatOption(options);
  return jobs;
}

}  // namespace

Outcome RunWorkers(const std::string& program, const ScanOptions& options, const Plan& plan,
                   RowWriter& out, const std::function<double()>& elapsed) {
  Progress progress(out, plan.first, plan.last);
  CheckpointSink sink(out, progress, elapsed);
  sink.begin(options, plan);
  sink.reached(plan.first, RowCounts{});
  // A new checkpoint is there before the first row: a run killed before
  // its next one goes on from the start of its rows instead of after them.
  if (!plan.resumed) sink.checkpoint();
  if (const auto& failure = sink.failure()) return CheckpointFailedOutcome(*failure);

  JobsPlan jobs = JobsPlanOf(options, plan);
  jobs.jobs = plan.jobs;
  jobs.quiet = options.isSet(ScanOption::Quiet);
  // Values carried between numbers need one window for the whole stretch,
  // started at the range's first number.
  if (plan.carries) jobs.replayFrom = plan.range->startN;
  if (plan.resumed) jobs.pseudoCountBefore = plan.resumed->pseudoCount;

  // One worker on windows without a checkpoint ends the program at a second
  // stop signal, with the line of the first number not finished; elsewhere
  // the second signal only hurries the stop.
  const bool endsAtOnce = plan.jobs == 1 && !options.isSet(ScanOption::Checkpoint) &&
                          !(plan.range && !plan.carries && jobs.batch && BatchEngineCovers(jobs));

  // The tests' signals stop the scan after the number they name: the scan
  // ends there, and they come as it ends.
  const std::optional<TestStop> testStop = TestStopOf(plan);
  if (testStop) jobs.last = testStop->last;

  Outcome end = RunJobs(jobs, sink);
  if (testStop && end.kind == EndKind::Completed) {
    for (const int signal : testStop->signals) std::raise(signal);
    Outcome stopped = StoppedOutcome(testStop->last + 1);
    stopped.counts = end.counts;
    end = stopped;
  }
  out.flushAll();
  progress.clear();
  if (endsAtOnce && end.kind == EndKind::Interrupted && HeadlessPlatform::SecondSignal() != 0) {
    EndAtOnce(program, options, out, out.cut() ? out.cut()->next : *end.resumeFrom, plan.last,
              HeadlessPlatform::FirstSignal());
  }
  // Every end leaves a checkpoint of where the run stands.
  sink.checkpoint();

  if (const auto& failure = sink.failure()) return CheckpointFailedOutcome(*failure);
  if (const auto& cut = out.cut()) {
    // A stop cut the output short of where the scan ended: the run goes on
    // at the cut.
    return CutOutcome(cut->next, cut->counts, HeadlessPlatform::FirstSignal());
  }
  return end;
}

Outcome RunRefusedRange(const ScanOptions& options) {
  HeadlessPlatform host;
  ui::Form1 form(host);
  const window::Behaviour behaviour(form);
  ApplyOptions(form, options);
  form.Command1.click();
  return OutcomeOf(behaviour.lastRunEnd().value_or(scan::RunEnd{}), SIGINT);
}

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

}  // namespace headless
