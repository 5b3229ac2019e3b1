// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The three engines of the scan command, each writing the planned rows to
// `out` and handing back how the run came out:
//  - RunOneWorker: the one-run window on this thread, as the desktop runs
//    it (--jobs=1 where the batch engine does not take the options, a range
//    the window refuses, the tests' signals at chosen numbers);
//  - RunWorkers: the parallel scan of Jobs.h, also on one worker when a
//    checkpoint is kept or the batch engine takes the stretch;
//  - RunNumbers: the lines of --numbers, each a single-number run.

#include <functional>
#include <string>

#include "headless/ScanOutcome.h"

namespace headless {

struct Plan;
struct ScanOptions;
class RowWriter;

/// The scan on this thread, on the window of the one-run host. A second
/// stop signal ends the program from inside the run, with the resume line.
[[nodiscard]] Outcome RunOneWorker(const std::string& program, const ScanOptions& options,
                                   const Plan& plan, RowWriter& out,
                                   const std::function<double()>& elapsed);

/// The parallel scan of the plan's stretch on plan.jobs workers, with the
/// checkpoint when one is kept.
[[nodiscard]] Outcome RunWorkers(const ScanOptions& options, const Plan& plan, RowWriter& out,
                                 const std::function<double()>& elapsed);

/// Whether one worker without a checkpoint runs as the parallel scan with
/// one worker, which the batch engine serves: where it takes the options
/// and covers the stretch. The one-run window on this thread serves the
/// rest, and the tests' signals at chosen numbers, which it raises.
[[nodiscard]] bool OneWorkerTakesBatch(const ScanOptions& options, const Plan& plan);

/// The scan of --numbers: every line a single-number run, on plan.jobs
/// workers; the checkpoint records the input lines done.
[[nodiscard]] Outcome RunNumbers(const ScanOptions& options, const Plan& plan, RowWriter& out,
                                 const std::function<double()>& elapsed);

}  // namespace headless
