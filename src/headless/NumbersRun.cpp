// SPDX-License-Identifier: GPL-3.0-or-later
// The scan of --numbers (RunNumbers in ScanRuns.h).

#include "headless/CheckpointSink.h"
#include "headless/HeadlessPlatform.h"
#include "headless/NumberList.h"
#include "headless/Progress.h"
#include "headless/RowWriter.h"
#include "headless/ScanOptions.h"
#include "headless/ScanPlan.h"
#include "headless/ScanRuns.h"
#include "window/OptionHandlers.h"

namespace headless {

using platform::Number;

Outcome RunNumbers(const ScanOptions& options, const Plan& plan, RowWriter& out,
                   const std::function<double()>& elapsed) {
  Progress progress(out, std::nullopt, std::nullopt);
  progress.label = "line ";
  CheckpointSink sink(out, progress, elapsed);
  // The boundaries of a list count input lines, not the numbers the rows
  // name: the rows cannot tell them. A stop on a slow output cuts the rows
  // only where the sink marked a line done (CheckpointSink::reached).
  out.markFinished = nullptr;
  sink.begin(options, plan);
  // A new checkpoint is there before the first row, as for a range: a run
  // killed before its next one goes on from the first line.
  if (!plan.resumed) {
    sink.reached(Number(0), RowCounts{});
    sink.checkpoint();
    if (const auto& failure = sink.failure()) return CheckpointFailedOutcome(*failure);
  }

  NumberListPlan list;
  list.input = *plan.numbers;
  list.skipLines = plan.numbersDone;
  list.jobs = plan.jobs;
  list.prepare = [&options](ui::Form1& form, const std::string& number) {
    ScanOptions single = options;
    single.start = number;
    single.end.reset();
    ApplyOptions(form, single);
  };
  list.quiet = options.isSet(ScanOption::Quiet);
  list.lists = ListsOption(options);
  list.format = FormatOption(options);

  Outcome end = RunNumberList(list, sink);
  out.flushAll();
  progress.clear();
  sink.checkpoint();

  if (const auto& failure = sink.failure()) return CheckpointFailedOutcome(*failure);
  if (const auto& cut = out.cut()) {
    // A stop cut the output short of the lines done: the run goes on after
    // the last line whose rows are all written.
    return CutOutcome(cut->next, cut->counts, HeadlessPlatform::FirstSignal());
  }
  return end;
}

}  // namespace headless
