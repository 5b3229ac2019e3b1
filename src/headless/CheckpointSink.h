// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sink of the parallel and list scans in the command: their rows go to
// the output a whole number at a time, the progress line follows the last
// number boundary, and with --checkpoint the checkpoint records that
// boundary every second and at the end, after the rows it counts are
// durable.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "headless/Checkpoint.h"
#include "headless/Jobs.h"
#include "platform/Number.h"

namespace headless {

struct Plan;
class Progress;
struct ScanOptions;
class RowWriter;

class CheckpointSink final : public RowSink {
 public:
  CheckpointSink(RowWriter& out, Progress& progress, const std::function<double()>& elapsed);

  /// Takes the checkpoint's path and, for a run that goes on from one, what
  /// it held, and the CRC-32 of the bytes the output holds before this
  /// run's rows.
  void begin(const ScanOptions& options, const Plan& plan);

  bool write(std::string_view rows) override;
  void reached(const platform::Number& next, const RowCounts& counts) override;
  /// The rows go to the output from where they are when they are many
  /// (RowWriter::finishedRows), not copied into its buffer.
  /// The boundaries inside them are where a stop may cut them.
  bool writeUpTo(std::string_view rows, const platform::Number& next, const RowCounts& counts,
                 std::span<const InnerBoundary> inner) override;
  /// Writes the finished rows and the progress line ten times a second;
  /// false once a stop signal has come.
  bool keepGoing() override;

  /// Replaces the checkpoint with the last number boundary reached; the
  /// rows file is made durable first, so that its length holds those rows.
  /// Nothing is written once the rows or the checkpoint have failed.
  void checkpoint();

  /// Why the checkpoint could not be written, if it could not: the run
  /// ends, and no row after that moment is written.
  [[nodiscard]] const std::optional<std::string>& failure() const { return failure_; }

 private:
  std::string checkpointPath_;  ///< empty: no checkpoint is kept
  CheckpointData base_;         ///< what the checkpoint held when the run began
  std::optional<std::string> failure_;  ///< why the checkpoint could not be written

  /// Takes `next` and `counts` as the last boundary reached, the output's
  /// length and CRC-32 there; true when it is the first.
  bool takeBoundary(const platform::Number& next, const RowCounts& counts);
  /// Writes the checkpoint when one is kept and its time has come.
  void checkpointWhenDue();
  /// Records the checkpoint's failure and ends the output.
  void FailCheckpoint(const std::string& failure);
  /// The rows or the checkpoint failed: the scan is to end.
  [[nodiscard]] bool failed() const;

  using Clock = std::chrono::steady_clock;
  /// A second between checkpoints; the tests ask for less with
  /// CORVANIC_CHECKPOINT_EVERY_MS, so that a kill at a random moment falls
  /// after several checkpoints however fast the machine scans.
  static std::chrono::milliseconds CheckpointEvery();
  const std::chrono::milliseconds every_ = CheckpointEvery();

  RowWriter& out_;
  Progress& progress_;
  const std::function<double()>& elapsed_;
  platform::Number next_;
  RowCounts counts_;
  std::uint64_t lengthAtNext_ = 0;  ///< bytes of the output that hold the rows before next_
  std::uint32_t crc_ = 0;           ///< CRC-32 of every byte of the output
  std::uint32_t crcAtNext_ = 0;     ///< CRC-32 of its first lengthAtNext_ bytes
  bool haveNext_ = false;
  Clock::time_point lastCheckpoint_ = Clock::now();
  Clock::time_point lastFlush_ = Clock::now();
};

}  // namespace headless
