// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The plan of a `scan` command: what it scans (a stretch of the range, or
// the lines of --numbers), on how many workers, and where it goes on from
// (--from, the checkpoint). Making it checks the run's files and the
// checkpoint against the rows file, and opens the files, before any row is
// written: a command that cannot run as given is refused with nothing
// touched.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "headless/Checkpoint.h"
#include "headless/RunFiles.h"
#include "headless/RangeParts.h"
#include "platform/Number.h"

namespace headless {

struct ScanOptions;

/// What the run scans and where it starts.
struct Plan {
  std::optional<Range> range;  ///< none: the run reports the range's problem
  platform::Number first, last;  ///< the numbers whose rows are written
  bool empty = false;          ///< the stretch holds no number
  bool carries = false;        ///< a window carries values between numbers: one window for all
  bool replay = false;         ///< the numbers from startN to first - 1 run without rows
  int jobs = 1;
  std::optional<CheckpointData> resumed;  ///< the checkpoint the run goes on from
  std::uint32_t rowsCrc = 0;  ///< with a checkpoint: CRC-32 of the rows file before the run's rows
  /// --numbers: the input, open (closed with the plan), and the input lines
  /// done by earlier runs.
  std::shared_ptr<const int> numbers;
  std::uint64_t numbersDone = 0;

  /// The run has numbers to test: a range the window reads, or a list.
  [[nodiscard]] bool runs() const { return range.has_value() || numbers != nullptr; }
};

/// Reads the stretch to scan, the number of workers and any checkpoint,
/// and opens the rows file (held, locked, in `rows`). Returns the problem
/// when the command cannot run as given. Notes on the plan (one worker for
/// values carried between numbers, a replay) go to stderr, `program` first.
[[nodiscard]] std::optional<std::string> MakePlan(const std::string& program,
                                                  const ScanOptions& options, Plan& plan,
                                                  RowsFile& rows);

}  // namespace headless
