// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The parallel scan: a stretch of the range cut into chunks that several
// workers scan at once, each on a window of its own, with the rows written
// in the order of the numbers, so that the output is the same bytes as one
// run over the stretch.
//
// Why a fresh window per chunk gives the same rows as the one run: the
// window carries little from one number to the next, and none of it changes
// a row except in the cases handled here or refused by the caller:
//  - b6, read by the pseudoprime report: with Base 6 on, a number above 6
//    that reaches the report has set it itself; with Base 6 off it is never
//    set; numbers up to 6 only ever see the empty text of a fresh window,
//    since nothing before them in a range sets it.
//  - the LogB bound is formed afresh for every number (a base without a
//    logarithm gives 0 each time), and the residue text is per number.
//  - the Root window values do carry where a step fails for some numbers
//    only; RangeParts.h tells those option sets apart, and the caller then
//    scans on one worker.
//  - pseudoCount ends the run with an overflow at its 2^31st report: a chunk
//    that could bring the count there is started only once every chunk
//    before it is written, with the exact count before it.
//  - the tallies, the list caps, the selection and scrolling, the clock,
//    the captions and the list widths change no printed row.
//
// Rows of chunks ahead of the one being written wait in memory, but only a
// few chunks ahead are handed out, and a worker whose chunk has buffered
// kChunkBufferBytes waits for it to become the chunk being written.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "headless/RowLists.h"
#include "headless/ScanOutcome.h"
#include "platform/Number.h"

namespace ui {
class Form1;
}

namespace headless {

/// Names of the five lists in the rows and the summary, in this order.
inline constexpr std::array<const char*, 5> kListNames = {"primes", "composites", "ignored",
                                                          "resistant", "pseudoprimes"};
inline constexpr std::size_t kPseudoList = 4;

/// A number boundary inside a piece of rows: its first `offset` bytes are
/// the rows of the numbers below `next`, and `counts` counts them (as
/// RowSink::writeUpTo's counts do).
struct InnerBoundary {
  std::size_t offset = 0;
  platform::Number next;
  RowCounts counts;
};
/// The scans mark a boundary in their rows at least every this many bytes,
/// so that a stop on a slow output can cut them there even where the rows
/// do not tell their own boundaries (JSON lines, lists left out, the lines
/// of a list): the writer then waits for at most this many bytes to go out.
inline constexpr std::size_t kInnerBoundaryBytes = 16 * 1024;

/// Where the rows go, in number order. Called on the thread that runs RunJobs.
class RowSink {
 public:
  virtual ~RowSink() = default;
  /// Writes rows; false ends the scan (the output failed).
  [[nodiscard]] virtual bool write(std::string_view rows) = 0;
  /// Every row of the numbers below `next` has been handed to write, and
  /// `counts` counts them (from the start of the stretch). Also after the
  /// last number, with `next` one past it.
  virtual void reached(const platform::Number& next, const RowCounts& counts) {
    (void)next;
    (void)counts;
  }
  /// Writes rows that end at a number boundary, and says that boundary as
  /// reached does; false ends the scan (the output failed). `inner` are
  /// boundaries inside the rows, in order, where a stop may cut them.
  [[nodiscard]] virtual bool writeUpTo(std::string_view rows, const platform::Number& next,
                                       const RowCounts& counts,
                                       std::span<const InnerBoundary> inner = {}) {
    (void)inner;
    if (!write(rows)) return false;
    reached(next, counts);
    return true;
  }
  /// Asked several times a second; false stops the scan (an interrupt).
  [[nodiscard]] virtual bool keepGoing() { return true; }
};

struct JobsPlan {
  /// Puts the command's options into a fresh, loaded window (range texts
  /// included, so single-number mode is the run's).
  std::function<void(ui::Form1&)> prepare;
  platform::Number first;  ///< first number to scan, a number of the range
  platform::Number last;   ///< last number to scan
  int jobs = 1;            ///< workers
  bool quiet = false;      ///< rows are counted, not written
  RowLists lists = AllRowLists();  ///< the rows written; the others are only counted
  RowFormat format = RowFormat::Tsv;  ///< how the rows are written
  /// pseudoCount before `first` (a run continued from a checkpoint).
  std::int32_t pseudoCountBefore = 0;
  /// When set, a window that carries values from number to number: the one
  /// worker scans from here, drops the rows of the numbers before `first`,
  /// and writes the rest (the stretch is one chunk then).
  std::optional<platform::Number> replayFrom;
  /// Numbers per chunk; 0 chooses from the size of the stretch.
  std::uint64_t chunkNumbers = 0;
  /// Chunks that the batch engine covers (batch/BatchScan.h) are scanned by
  /// it; false scans every number on a window.
  bool batch = true;
};

/// Rows a chunk buffers ahead of the chunk being written before its worker
/// waits: at most this much, and at most its share of kBufferBudget among
/// the chunks handed out ahead (four per worker).
inline constexpr std::size_t kChunkBufferBytes = 1 << 20;
inline constexpr std::size_t kBufferBudget = std::size_t{128} << 20;

/// Whether the batch engine takes the plan's options and covers every
/// number from plan.first to plan.last.
[[nodiscard]] bool BatchEngineCovers(const JobsPlan& plan);

/// Scans plan.first .. plan.last on plan.jobs workers, and says how it
/// ended: Completed; Interrupted when keepGoing said stop (resumeFrom is the
/// first number whose rows were not all written, the signal the first stop
/// signal); Failed with the error as the status box words it (a run error,
/// or one left in the status box); WriteFailed when RowSink::write failed.
/// `counts` are the rows written. `peakBuffered`, when given, receives the
/// most bytes of rows that ever waited in chunks at once (published and not
/// yet taken by the writer).
[[nodiscard]] Outcome RunJobs(const JobsPlan& plan, RowSink& writer,
                              std::size_t* peakBuffered = nullptr);

}  // namespace headless
