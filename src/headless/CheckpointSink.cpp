// SPDX-License-Identifier: GPL-3.0-or-later
// The command's sink of the parallel and list scans (CheckpointSink.h).

#include "headless/CheckpointSink.h"

#include <cstdlib>

#include "headless/HeadlessPlatform.h"
#include "headless/Progress.h"
#include "headless/ResumeLine.h"
#include "headless/RowWriter.h"
#include "headless/RunFiles.h"
#include "headless/ScanOptions.h"
#include "headless/ScanPlan.h"

namespace headless {

CheckpointSink::CheckpointSink(RowWriter& out, Progress& progress,
                               const std::function<double()>& elapsed)
    : out_(out), progress_(progress), elapsed_(elapsed) {
  out_.markFinished = [this] { return RowMark{lengthAtNext_, next_, counts_}; };
  out_.stopRequested = [] { return HeadlessPlatform::FirstSignal() != 0; };
}

void CheckpointSink::begin(const ScanOptions& options, const Plan& plan) {
  checkpointPath_ = options.value(ScanOption::Checkpoint).value_or("");
  if (plan.resumed) {
    base_ = *plan.resumed;
  } else {
    base_.start = out_.length();
  }
  base_.command = RowCommand(options);
  crc_ = plan.rowsCrc;
}

bool CheckpointSink::write(std::string_view rows) {
  if (failed()) return false;
  out_.finishedRows(rows);
  if (!checkpointPath_.empty()) crc_ = Crc32(rows, crc_);
  return true;
}

bool CheckpointSink::takeBoundary(const platform::Number& next, const RowCounts& counts) {
  next_ = next;
  counts_ = counts;
  lengthAtNext_ = out_.length();
  crcAtNext_ = crc_;
  const bool first = !haveNext_;
  haveNext_ = true;
  return first;
}

void CheckpointSink::checkpointWhenDue() {
  if (!checkpointPath_.empty() && Clock::now() - lastCheckpoint_ >= every_) checkpoint();
}

void CheckpointSink::reached(const platform::Number& next, const RowCounts& counts) {
  if (out_.cut() || failed()) return;  // the run ends where the output was cut, or failed
  if (takeBoundary(next, counts)) out_.startAt(RowMark{lengthAtNext_, next_, counts_});
  // A place to cut the rows at a stop, also where they do not tell their
  // own boundaries (JSON lines, lists left out, the lines of a list).
  out_.markBoundary(RowMark{lengthAtNext_, next_, counts_});
  out_.finishNumber();  // a full block goes out, this boundary marked
  checkpointWhenDue();
}

bool CheckpointSink::writeUpTo(std::string_view rows, const platform::Number& next,
                               const RowCounts& counts, std::span<const InnerBoundary> inner) {
  if (failed()) return false;
  if (!haveNext_ || out_.cut()) {
    // No boundary before these rows to write them after.
    if (!write(rows)) return false;
    reached(next, counts);
    return true;
  }
  if (!checkpointPath_.empty()) crc_ = Crc32(rows, crc_);
  for (const InnerBoundary& at : inner) {
    out_.markBoundary(RowMark{out_.length() + at.offset, at.next, at.counts});
  }
  // The rows waiting go out at the last boundary taken, so the new one is
  // taken after the rows are handed over.
  out_.finishedRows(rows, RowMark{out_.length() + rows.size(), next, counts});
  if (out_.cut() || failed()) return true;  // the run ends where the output was cut, or failed
  takeBoundary(next, counts);
  checkpointWhenDue();
  return true;
}

bool CheckpointSink::keepGoing() {
  if (failed()) return false;
  const auto now = Clock::now();
  if (now - lastFlush_ >= std::chrono::milliseconds(100)) {
    lastFlush_ = now;
    out_.flushFinished();
    if (haveNext_) progress_.show(next_, counts_.tested, elapsed_());
  }
  return HeadlessPlatform::FirstSignal() == 0;
}

void CheckpointSink::checkpoint() {
  lastCheckpoint_ = Clock::now();
  if (checkpointPath_.empty() || !haveNext_ || failed()) return;
  out_.sync();
  if (out_.failure()) return;  // the rows the checkpoint would count are not all there
  // A cut at a stop is where the rows end.
  const RowMark at = out_.cut() ? *out_.cut() : RowMark{lengthAtNext_, next_, counts_};
  CheckpointData data = base_;
  data.next = at.next.toText();
  data.length = at.length;
  data.crc = crcAtNext_;
  data.counts += at.counts;
  // Rows cut at a stop end before the last boundary reached: the CRC-32
  // of the bytes up to the cut is read back from the file.
  if (at.length != lengthAtNext_) {
    if (const auto failure = Crc32OfFile(out_.fd(), at.length, data.crc)) {
      FailCheckpoint(*failure);
      return;
    }
  }
  // pseudoCount grows with every report; a report whose line could not be
  // made files no row, which the rows do not show (it does not happen
  // with numbers the scan produces).
  data.pseudoCount = static_cast<std::int32_t>(base_.pseudoCount + at.counts.rows[kPseudoList]);
  data.elapsed = base_.elapsed + elapsed_();
  if (const auto failure = WriteCheckpoint(checkpointPath_, data)) FailCheckpoint(*failure);
}

void CheckpointSink::FailCheckpoint(const std::string& failure) {
  progress_.clear();
  failure_ = failure;
  out_.abandon();
}

bool CheckpointSink::failed() const { return failure_.has_value() || out_.failure().has_value(); }

std::chrono::milliseconds CheckpointSink::CheckpointEvery() {
  const char* text = std::getenv("CORVANIC_CHECKPOINT_EVERY_MS");
  const long ms = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
  return std::chrono::milliseconds(ms > 0 && ms < 1000 ? ms : 1000);
}

}  // namespace headless
