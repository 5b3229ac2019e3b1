// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The three engines of the scan command, each writing the planned rows to
// `out` and handing back how the run came out:
//  - RunOneWorker: the one-run window on this thread, as the desktop runs
//    it, for what the parallel scan cannot do: a range the window refuses
//    (its own error), and the tests' signals at chosen numbers (stops that
//    come at a number the test names);
//  - RunWorkers: the parallel scan of Jobs.h, on one worker too;
//  - RunNumbers: the lines of --numbers, each a single-number run.

#include <functional>
#include <string>

#include "headless/ScanOutcome.h"
#include "platform/Number.h"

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
/// checkpoint when one is kept. One worker on windows without a checkpoint
/// ends the program at a second stop signal, as the window on this thread
/// does.
[[nodiscard]] Outcome RunWorkers(const std::string& program, const ScanOptions& options,
                                 const Plan& plan, RowWriter& out,
                                 const std::function<double()>& elapsed);

/// Ends the program after a second stop signal: with the resume line of
/// `from`, the first number whose rows are not all written, or, after a
/// failed write of the rows, as that failure.
[[noreturn]] void EndAtOnce(const std::string& program, const ScanOptions& options,
                            const RowWriter& out, const platform::Number& from,
                            const platform::Number& last, int signal);

/// Whether the tests ask for signals at chosen numbers
/// (CORVANIC_SCAN_TEST_SIGNALS), which only RunOneWorker raises.
[[nodiscard]] bool TestSignalsAsked();

/// The scan of --numbers: every line a single-number run, on plan.jobs
/// workers; the checkpoint records the input lines done.
[[nodiscard]] Outcome RunNumbers(const ScanOptions& options, const Plan& plan, RowWriter& out,
                                 const std::function<double()>& elapsed);

}  // namespace headless
