// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command lines the scan command prints or records: the line that
// continues an interrupted run, and the words a checkpoint belongs to.

#include <string>

#include "platform/Number.h"

namespace headless {

struct Outcome;
struct Plan;
struct ScanOptions;

/// The command that continues the run at `from`: the same options and range
/// texts, and --from; each word quoted for a shell where it needs it.
[[nodiscard]] std::string ResumeCommand(const std::string& program, const ScanOptions& options,
                                        const platform::Number& from);

/// What the rows of a command depend on, for its checkpoint: everything but
/// the number of workers and where the checkpoint and the summary go.
[[nodiscard]] std::string RowCommand(const ScanOptions& options);

/// The lines on stderr of a run that a second stop signal ends at once,
/// with `from` the first number whose rows are not all written and `last`
/// the stretch's last.
void PrintStoppedAtOnce(const std::string& program, const ScanOptions& options,
                        const platform::Number& from, const platform::Number& last);

/// The lines on stderr of an interrupted run: what was left and how to go
/// on (the same command again with a checkpoint, --from without).
void PrintInterrupted(const std::string& program, const ScanOptions& options, const Plan& plan,
                      const Outcome& outcome);

}  // namespace headless
