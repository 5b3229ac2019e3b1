// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a `scan` command came out, and the one place where that becomes an
// exit status and the summary's reason. Each engine hands back an Outcome
// (a window's RunEnd becomes one through OutcomeOf); a failed
// write of the rows or the checkpoint replaces whatever the engine said,
// and RunScanCommand reports it and returns its status. The status is read
// from the kind alone, so a failed write can never end as "completed"
// with status 0.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Number.h"

namespace scan {
struct RunEnd;
}

namespace headless {

inline constexpr int kExitDone = 0;
inline constexpr int kExitRunError = 1;
inline constexpr int kExitUsage = 2;

/// Rows written per list, and numbers of 2 or more tested.
struct RowCounts {
  std::array<std::uint64_t, 5> rows{};
  std::uint64_t tested = 0;

  RowCounts& operator+=(const RowCounts& other) {
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] += other.rows[i];
    tested += other.tested;
    return *this;
  }
  /// Takes away counts that `other` holds (a part of these).
  RowCounts& operator-=(const RowCounts& other) {
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] -= other.rows[i];
    tested -= other.tested;
    return *this;
  }
};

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

/// The outcome of a window's run that ended so; a stop is `signal`'s.
[[nodiscard]] Outcome OutcomeOf(const scan::RunEnd& end, int signal);

// The ends of a parallel or list scan, before its counts are filled in.

/// Stopped before `next` by a stop signal (the first one caught).
[[nodiscard]] Outcome StoppedOutcome(const platform::Number& next);

/// Ended by a run error, worded so.
[[nodiscard]] Outcome FailedOutcome(std::string message);

/// The sink refused rows (the sink's own failure, when it knows it,
/// replaces this one).
[[nodiscard]] Outcome RowsRefusedOutcome();

/// The outcome of a run that a stop cut short in the output, before
/// `next`, with `counts` written: it goes on there.
[[nodiscard]] Outcome CutOutcome(const platform::Number& next, const RowCounts& counts, int signal);

/// The outcome of a write of the rows that failed with `error` (errno).
[[nodiscard]] Outcome WriteFailedOutcome(int error);

/// How a run that a second stop signal ends at once comes out: as its
/// failed write when the rows could not be written (`writeError`, the
/// errno; the signals came after it), else interrupted by the first signal.
[[nodiscard]] Outcome StoppedAtOnceOutcome(const std::optional<int>& writeError, int signal);

/// The outcome of a checkpoint that could not be written, for `failure`.
[[nodiscard]] Outcome CheckpointFailedOutcome(const std::string& failure);

}  // namespace headless
