// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The runs of the scan command, each writing the planned rows to `out` and
// handing back how the run came out:
//  - RunWorkers: the parallel scan of Jobs.h, on one worker too;
//  - RunNumbers: the lines of --numbers, each a single-number run;
//  - RunRefusedRange: a range the window does not read, which ends with
//    the window's own error and writes no row.

#include <functional>
#include <string>

#include "headless/ScanOutcome.h"
#include "platform/Number.h"

namespace headless {

struct Plan;
struct ScanOptions;
class RowWriter;

/// The parallel scan of the plan's stretch on plan.jobs workers, with the
/// checkpoint when one is kept. One worker on windows without a checkpoint
/// ends the program at a second stop signal, with the resume line. The
/// tests' signals at chosen numbers (CORVANIC_SCAN_TEST_SIGNALS) stop it
/// once the rows of the number they name are written.
[[nodiscard]] Outcome RunWorkers(const std::string& program, const ScanOptions& options,
                                 const Plan& plan, RowWriter& out,
                                 const std::function<double()>& elapsed);

/// Ends the program after a second stop signal: with the resume line of
/// `from`, the first number whose rows are not all written, or, after a
/// failed write of the rows, as that failure.
[[noreturn]] void EndAtOnce(const std::string& program, const ScanOptions& options,
                            const RowWriter& out, const platform::Number& from,
                            const platform::Number& last, int signal);

/// The window's run of a range it does not read (plan.range is none): its
/// error, before any number.
[[nodiscard]] Outcome RunRefusedRange(const ScanOptions& options);

/// The scan of --numbers: every line a single-number run, on plan.jobs
/// workers; the checkpoint records the input lines done.
[[nodiscard]] Outcome RunNumbers(const ScanOptions& options, const Plan& plan, RowWriter& out,
                                 const std::function<double()>& elapsed);

}  // namespace headless
