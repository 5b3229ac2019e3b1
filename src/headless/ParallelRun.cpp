// SPDX-License-Identifier: GPL-3.0-or-later
// The parallel scan of the command's stretch (RunWorkers in ScanRuns.h).

#include <cstdlib>
#include <string_view>

#include "headless/CheckpointSink.h"
#include "headless/HeadlessPlatform.h"
#include "headless/Jobs.h"
#include "headless/Progress.h"
#include "headless/RowWriter.h"
#include "headless/ScanOptions.h"
#include "headless/ScanPlan.h"
#include "headless/ScanRuns.h"
#include "window/OptionHandlers.h"

namespace headless {

namespace {

/// CORVANIC_SCAN_ENGINE=window keeps the batch engine out: every number is
/// scanned on a window, as the batch engine is checked against and as the
/// window's own speed is compared with.
bool WindowsOnly() {
  const char* engine = std::getenv("CORVANIC_SCAN_ENGINE");
  return engine != nullptr && std::string_view(engine) == "window";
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

  // One worker on windows without a checkpoint is the run the window on
  // this thread made before it became the parallel scan's: a second stop
  // signal ends it at once, with the line of the first number not finished.
  const bool endsAtOnce = plan.jobs == 1 && !options.isSet(ScanOption::Checkpoint) &&
                          !(plan.range && !plan.carries && jobs.batch && BatchEngineCovers(jobs));

  HeadlessPlatform::CatchSignals();
  Outcome end = RunJobs(jobs, sink);
  HeadlessPlatform::StopHeartbeat();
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

}  // namespace headless
