// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a `scan` command came out, and the one place where that becomes an
// exit status and the summary's reason. Each engine hands back an Outcome
// (OutcomeOf turns a parallel or list scan's JobsEnd into one); a failed
// write of the rows or the checkpoint replaces whatever the engine said,
// and RunScanCommand reports it and returns its status. The status is read
// from the kind alone, so a failed write can never end as "completed"
// with status 0.

#include <optional>
#include <string>

#include "headless/Jobs.h"
#include "platform/Number.h"

namespace scan {
struct RunEnd;
}

namespace headless {

inline constexpr int kExitDone = 0;
inline constexpr int kExitRunError = 1;
inline constexpr int kExitUsage = 2;

enum class EndKind {
  Completed,    ///< every number was scanned (or there was none)
  Interrupted,  ///< a stop signal ended the run; resumeFrom is where to go on
  Failed,       ///< a run error ended the scan; `error` is its message
  WriteFailed,  ///< the rows or the checkpoint could not be written; `error` says which and why
  ClosedPipe,   ///< the reader of the rows went away: the quiet end SIGPIPE gives
};

/// What a scan came to: how it ended, the summary, the messages.
struct Outcome {
  EndKind kind = EndKind::Completed;
  int signal = 0;     ///< Interrupted: the first stop signal
  std::string error;  ///< Failed, WriteFailed: the message
  std::optional<platform::Number> resumeFrom;  ///< Interrupted: the first number left
  RowCounts counts;   ///< rows written, numbers tested
  double seconds = 0;

  /// The exit status: 0 completed, 1 an error or a failed write, 128 + the
  /// signal interrupted, 141 a closed pipe.
  [[nodiscard]] int status() const;
  /// The summary's exit_reason: completed, interrupted or error.
  [[nodiscard]] const char* reason() const;
  /// The end leaves the summary and the counts unwritten, as if the process
  /// had died at the failure: a failed write of the rows or the checkpoint.
  [[nodiscard]] bool endsAtFailure() const {
    return kind == EndKind::WriteFailed || kind == EndKind::ClosedPipe;
  }
};

/// The outcome of the one-run window that ended so; a stop is `signal`'s.
[[nodiscard]] Outcome OutcomeOf(const scan::RunEnd& end, int signal);

/// The outcome of a parallel or list scan that ended so; a stop is the
/// first stop signal's.
[[nodiscard]] Outcome OutcomeOf(const JobsEnd& end);

/// The outcome of a run that a stop cut short in the output, before
/// `next`, with `counts` written: it goes on there.
[[nodiscard]] Outcome CutOutcome(const platform::Number& next, const RowCounts& counts, int signal);

/// The outcome of a write of the rows that failed with `error` (errno).
[[nodiscard]] Outcome WriteFailedOutcome(int error);

/// The outcome of a checkpoint that could not be written, for `failure`.
[[nodiscard]] Outcome CheckpointFailedOutcome(const std::string& failure);

}  // namespace headless
