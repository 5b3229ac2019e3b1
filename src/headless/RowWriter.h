// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The output path of the scan command: rows collected in a buffer and
// written to a file descriptor in large blocks, a whole number's rows at a
// time.
//
// The command marks the end of each number's rows (finishNumber). A flush
// writes only the rows of finished numbers, so whatever has been written is
// always a prefix of the uninterrupted output that ends at a number
// boundary, and a run stopped inside a number can be continued at that
// number without repeating a row. flushAll writes the rest at the run's end.
//
// A write that fails is recorded (failure()) and ends the output: nothing
// is written after it. The run then stops at once, and the command ends a
// closed pipe quietly with status 141, as if SIGPIPE had ended it, and any
// other failure with "Error: cannot write the results: <reason>" and status
// 1 (ScanOutcome.h).
//
// Bytes go out at most kWriteBytes per call, and between calls the writer
// asks whether the run is to stop. A stop does not wait for a slow reader
// (a pipe drained at 10 kB/s, a terminal): once the writes after it have
// taken kStopGrace, the output is cut at the next number boundary and
// nothing after it is written. The cut knows the first number whose rows
// are left out and the counts before it, so that the run ends with the
// resume line of that number. On a sink that keeps up, everything is
// written as without a stop.
//
// A cut needs to know which number a boundary is. The command marks the
// end of the finished rows at each flush (markFinished) and the start of
// its stretch (startAt); boundaries in between are found in the rows
// themselves, where every number ends with its primes or composites row,
// and used only when they add up to the marks on both sides (the numbers
// between them and the rows of each list).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "headless/Jobs.h"
#include "headless/RowLists.h"
#include "platform/Number.h"

namespace headless {

/// The most bytes one write call hands to the output.
inline constexpr std::size_t kWriteBytes = 64 * 1024;
/// The most bytes a write call hands over once a stop has been seen.
inline constexpr std::size_t kStopWriteBytes = 1024;
/// How long the writes after a stop may take before the output is cut.
inline constexpr std::chrono::milliseconds kStopGrace{300};
/// Finished rows handed over in pieces of at least this size go to the
/// output from the engine's own buffer, not through the writer's.
inline constexpr std::size_t kDirectBytes = 128 * 1024;

/// A number boundary in the output.
struct RowMark {
  std::uint64_t length = 0;  ///< bytes of the output before it (the base included)
  platform::Number next;     ///< the first number whose rows come after it
  RowCounts counts;          ///< rows and numbers before it, from the start of the stretch
};
/// Appends one row of `number` to `out`. Tsv: "<list>\t<text>\n". Jsonl: a
/// line {"list": LIST, "number": N, "row": TEXT}, or for the verdict of a
/// single number {"verdict": TEXT, "number": N}, with N the number as a
/// decimal string (27 digits do not fit a JSON reader's doubles) and every
/// text escaped as AppendJsonString does.
inline void AppendRow(std::string& out, RowFormat format, std::string_view list,
                      const platform::Number& number, std::string_view text);

/// The Jsonl form of AppendRow.
void AppendJsonRow(std::string& out, std::string_view list, const platform::Number& number,
                   std::string_view text);

/// Whether `line` (a row without its newline) is a row that finishes a
/// number in `format`: its primes or composites row, of `number` (as the
/// rows spell it) when one is given.
[[nodiscard]] bool FinishesNumber(std::string_view line, RowFormat format,
                                  const std::optional<std::string>& number);

inline void AppendRow(std::string& out, RowFormat format, std::string_view list,
                      const platform::Number& number, std::string_view text) {
  if (format == RowFormat::Jsonl) {
    AppendJsonRow(out, list, number, text);
    return;
  }
  out.append(list);
  out.push_back('\t');
  out.append(text);
  out.push_back('\n');
}

class RowWriter {
 public:
  /// Writes to `fd`; blocks of `block` bytes of finished rows go out as
  /// soon as they are complete. `base` bytes are in the file already (a
  /// run that goes on after them).
  explicit RowWriter(int fd, std::size_t block = std::size_t{1} << 20, std::uint64_t base = 0);
  RowWriter(const RowWriter&) = delete;
  RowWriter& operator=(const RowWriter&) = delete;

  /// Adds "<list>\t<text>\n".
  void row(std::string_view list, std::string_view text);
  /// Adds the row of `number` in `format` (AppendRow).
  void row(RowFormat format, std::string_view list, const platform::Number& number,
           std::string_view text);
  /// The rows added so far make whole numbers; writes them once they fill
  /// a block.
  void finishNumber();
  /// Adds rows that make whole numbers (those of the parallel scan); they
  /// go out at the next finishNumber or flush.
  void finishedRows(std::string_view rows) {
    buffer_.append(rows);
    length_ += rows.size();
    finished_ = buffer_.size();
  }
  /// Rows that make whole numbers and end at the boundary `end`, after the
  /// rows added before (all of them finished). A piece of kDirectBytes or
  /// more is written from where it is, after the rows waiting, rather than
  /// copied into the buffer; a smaller one is added and goes out as
  /// finishNumber says.
  void finishedRows(std::string_view rows, const RowMark& end);
  /// The file descriptor the rows go to.
  [[nodiscard]] int fd() const { return fd_; }
  /// Bytes in the file once every row added is written: the base and all
  /// rows added.
  [[nodiscard]] std::uint64_t length() const { return length_; }
  /// Writes every row and makes the file's bytes durable (fsync); an output
  /// that is no regular file (a terminal, a pipe) needs no sync.
  void sync();
  /// Writes the rows of finished numbers.
  void flushFinished() { write(finished_); }
  /// Writes every row.
  void flushAll() { write(buffer_.size()); }

  /// Called before each write (clears a progress line on a shared terminal)
  /// and when a write fails other than on a closed pipe, before its message.
  std::function<void()> beforeWrite;

  /// Asked between write calls: true once the run is to stop.
  std::function<bool()> stopRequested;
  /// The boundary at the end of the finished rows, asked when they are
  /// written; ignored unless its length is that end.
  std::function<RowMark()> markFinished;
  /// The boundary where the rows of this writer begin.
  void startAt(const RowMark& mark) { lastMark_ = mark; }
  /// A number boundary in the rows added next (or already added and not
  /// yet written), for a cut at a stop where the rows do not tell their own
  /// boundaries (JSON lines, lists left out, the lines of a list). Given
  /// in order; one at the length of the last replaces it (the numbers
  /// between them wrote no rows), so that a cut there goes on after them.
  void markBoundary(const RowMark& mark) {
    if (mark.length <= written_) return;
    if (!marks_.empty() && marks_.back().length == mark.length) {
      marks_.back() = mark;
    } else {
      marks_.push_back(mark);
    }
  }
  /// Where the output was cut at a stop, if it was: nothing after it has
  /// been written, or will be.
  [[nodiscard]] const std::optional<RowMark>& cut() const { return cut_; }

  /// The error (errno) of the write or sync that failed, if one did:
  /// nothing after it has been written, or will be.
  [[nodiscard]] const std::optional<int>& failure() const { return failure_; }
  /// Writes nothing more: the run ends on a failure elsewhere (the
  /// checkpoint), and the rows after that moment are left out as a failed
  /// write leaves them.
  void abandon() { abandoned_ = true; }

 private:
  using Clock = std::chrono::steady_clock;

  /// Writes the first `size` bytes of the buffer and drops them; the
  /// boundary at the end of the finished rows is `knownEnd` when given,
  /// else what markFinished says.
  void write(std::size_t size, std::optional<RowMark> knownEnd = std::nullopt);
  /// Writes `rows`, which end at `end` when it is known, unless a cut or a
  /// failure ends the output first; false when it did (nothing more goes
  /// out then).
  bool writeOut(std::string_view rows, std::optional<RowMark> end);
  /// The first number boundary at or after `from` bytes of `rows` (the
  /// next rows to go out), up to `end` (the boundary at their end), or
  /// nothing when the boundaries cannot be told for sure.
  [[nodiscard]] std::optional<RowMark> boundaryFrom(std::string_view rows, std::size_t from,
                                                    const RowMark& end) const;
  /// The first boundary marked (markBoundary) from `from` to `to` bytes
  /// of the output.
  [[nodiscard]] std::optional<RowMark> markedFrom(std::uint64_t from, std::uint64_t to) const;
  /// Whether the writes since a stop have used up kStopGrace.
  bool pastGrace();
  /// Records a failed write; the rows not written are dropped.
  void fail(int error);

  int fd_;
  std::size_t block_;
  std::string buffer_;        ///< rows not yet written
  std::size_t finished_ = 0;  ///< bytes of buffer_ that belong to finished numbers
  std::uint64_t length_ = 0;  ///< the base and every byte added
  std::uint64_t written_ = 0;  ///< the base and every byte written
  std::optional<RowMark> lastMark_;  ///< the boundary at the start of the buffer, if known
  std::deque<RowMark> marks_;  ///< boundaries known ahead of the bytes written, in order
  std::optional<RowMark> cut_;
  std::optional<int> failure_;        ///< errno of the write that failed
  bool abandoned_ = false;            ///< nothing more is written
  bool stopping_ = false;             ///< a stop has been seen
  Clock::duration stopWrites_{};      ///< time spent writing since then
};

}  // namespace headless
