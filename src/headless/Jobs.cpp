// SPDX-License-Identifier: GPL-3.0-or-later
// The parallel scan. The thread that calls RunJobs writes; the workers take
// chunks in order of their numbers, scan each on a fresh window and publish
// its rows a few numbers at a time. Only the chunk being written (the head)
// has its rows taken, so the output is in number order; a chunk ahead of it
// keeps its rows until it becomes the head.
//
// Rows are published at number boundaries only: a number's rows are all
// published together, so the head's published rows always end at a number,
// and an interrupt can resume at the first number whose rows were not
// written. A worker that is told to stop throws out of its window's yield;
// the rows it has not published are dropped with the window.

#include "headless/Jobs.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "batch/BatchScan.h"
#include "headless/BatchSettings.h"
#include "headless/HeadlessPlatform.h"
#include "headless/RowWriter.h"
#include "headless/RangeParts.h"
#include "headless/WindowRows.h"
#include "headless/WorkerPlatform.h"
#include "platform/Platform.h"
#include "scan/RunEnd.h"
#include "ui/Form1.h"
#include "window/Behaviour.h"

namespace headless {

using platform::Number;

namespace {

using Clock = std::chrono::steady_clock;

constexpr Offset kNoStop = ~Offset{0};
/// A worker publishes its rows once this many bytes are ready, or once
/// kPublishEvery has passed, at the next number boundary.
constexpr std::size_t kPublishBytes = 32 * 1024;
constexpr auto kPublishEvery = std::chrono::milliseconds(20);
/// The batch engine makes rows far faster than a window: it publishes in
/// larger pieces, so that the writer wakes less often (a wake costs the
/// worker some 30 microseconds on a virtual machine). The head's pieces go
/// to the output from the worker's buffer, so their size costs no copy.
constexpr std::size_t kBatchPublishBytes = 1024 * 1024;
/// Rows the head chunk may have published and the writer not yet taken:
/// past this its worker waits, so that an output slower than the scan (a
/// slow pipe) holds the scan back instead of the rows piling up in memory.
constexpr std::size_t kHeadBufferBytes = 4 * kBatchPublishBytes;
/// The writer looks at the head at least this often (and asks keepGoing).
constexpr auto kWriterWake = std::chrono::milliseconds(20);

/// Rows published together: they end at the boundary before `next`, and
/// `counts` counts every row of the chunk up to there; `inner` are
/// boundaries inside them (their counts also from the chunk's start).
struct Piece {
  std::string rows;
  Number next;
  RowCounts counts;
  std::vector<InnerBoundary> inner;
};

/// One chunk of the stretch; the worker and the writer share it under the
/// engine's mutex.
struct Chunk {
  Number first;
  Number last;
  /// Rows published and not yet written, in order: each piece is the buffer
  /// its worker filled, handed on as it is (the writer writes it from there
  /// and hands the buffer back for reuse).
  std::vector<Piece> published;
  std::size_t publishedBytes = 0;  ///< bytes of rows in `published`
  Number publishedNext;      ///< rows of every number below this are published
  RowCounts publishedCounts;  ///< counts of every row published so far
  bool finished = false;
  bool failed = false;       ///< a run error ended the chunk
  std::string message;       ///< failed: the error as the status box words it
  std::vector<std::string> notes;  ///< message boxes, shown when the chunk is written
  std::int32_t pseudoReports = 0;  ///< finished: pseudoprimes counted in the chunk
  /// failed: the rows the failing number filed before the error (one run
  /// writes them too), after the boundary publishedNext marks, and the
  /// counts with them.
  std::string tail;
  RowCounts tailCounts;
  std::atomic<bool> stop{false};   ///< no longer wanted: its worker stops at once
  std::condition_variable room;    ///< it became the head, or is no longer wanted
};

/// The chunks are made as they are handed out, and dropped once written:
/// only those from the head to `next` exist (a range can hold 10^23 chunks).
struct Engine {
  const JobsPlan& plan;
  Offset count = 0;                 ///< numbers of the stretch
  std::uint64_t perChunk = 0;       ///< numbers per chunk
  Offset chunkCount = 0;
  std::mutex mutex;
  // Each waiter has its own signal, so that a change wakes only those it
  // concerns (with hundreds of workers, waking all of them at every
  // published block costs more than the scan).
  std::condition_variable handOut;     ///< a chunk may be handed out (the head moved)
  std::condition_variable writerWake;  ///< the head chunk published rows or finished
  std::deque<Chunk> active;         ///< the chunks head .. next - 1, in order
  Offset next = 0;                  ///< next chunk to hand out
  Offset head = 0;                  ///< chunk being written
  Offset window = 0;                ///< chunks handed out ahead of the head, at most
  std::size_t bufferCap = kChunkBufferBytes;  ///< rows a chunk ahead of the head may hold
  Offset stopFrom = kNoStop;        ///< chunks from this index on are not wanted
  std::int32_t pseudoWritten = 0;   ///< pseudoCount after the chunks before the head (exact)
  std::uint64_t numbersAheadBound = 0;  ///< numbers in chunks handed out and not written
  std::size_t buffered = 0;      ///< bytes published and not yet taken by the writer
  std::size_t peakBuffered = 0;  ///< the most `buffered` ever was

  /// Publishes the rows in `rows` (its buffer goes with them) up to the
  /// boundary before `next` (under the mutex).
  void publishInto(Chunk& chunk, std::string&& rows, const Number& next, const RowCounts& counts,
                   std::vector<InnerBoundary>&& inner) {
    chunk.publishedNext = next;
    chunk.publishedCounts = counts;
    if (rows.empty()) return;
    buffered += rows.size();
    peakBuffered = std::max(peakBuffered, buffered);
    chunk.publishedBytes += rows.size();
    chunk.published.push_back(Piece{std::move(rows), next, counts, std::move(inner)});
  }

  /// The batch engine for the plan's options, or null where it declines
  /// them; with the messages that putting the options in brought up.
  std::unique_ptr<batch::BatchEngine> batchEngine;
  std::vector<std::string> probeNotes;
  /// Row buffers the writer is done with, for the workers to reuse (no
  /// fresh buffer, and no fresh pages, per publication). Each keeps its
  /// size, its old bytes to be written over, so that it is not zero-filled
  /// again.
  std::vector<std::string> spare;

  explicit Engine(const JobsPlan& p) : plan(p) {}
  /// Gives `buffer` a row buffer the writer is done with, if there is one,
  /// with its old bytes (under the mutex).
  void takeSpare(std::string& buffer) {
    if (spare.empty()) return;
    buffer.swap(spare.back());
    spare.pop_back();
  }
  Chunk& at(Offset index) { return active[static_cast<std::size_t>(index - head)]; }
  /// Whether chunk `index` may publish more rows (under the mutex): a chunk
  /// ahead of the head while it holds less than bufferCap, the head while
  /// the writer has less than kHeadBufferBytes of it still to take; and a
  /// chunk no longer wanted, whose worker then stops.
  bool hasRoom(Offset index, const Chunk& chunk) const {
    return chunk.stop.load() ||
           chunk.publishedBytes < (index == head ? kHeadBufferBytes : bufferCap);
  }
  /// Numbers in chunk `index`.
  std::uint64_t sizeOf(Offset index) const {
    return static_cast<std::uint64_t>(std::min<Offset>(perChunk, count - index * perChunk));
  }
  /// Chunks from `from` on are no longer wanted; their workers stop.
  void stopChunks(Offset from);
  void work();
  /// `blocks` is the worker's batch scan, kept from chunk to chunk.
  void scanChunk(Offset index, Chunk& chunk, std::int32_t pseudoBefore,
                 std::unique_ptr<batch::BlockScan>& blocks);
};

void Engine::stopChunks(Offset from) {
  {
    std::lock_guard lock(mutex);
    stopFrom = std::min(stopFrom, from);
    for (Offset i = std::max(head, stopFrom); i < next; ++i) {
      at(i).stop.store(true);
      at(i).room.notify_all();
    }
  }
  handOut.notify_all();
  writerWake.notify_all();
}



void Engine::work() {
  std::unique_ptr<batch::BlockScan> blocks;
  while (true) {
    Offset index;
    Chunk* chunk;
    std::int32_t pseudoBefore = 0;
    {
      std::unique_lock lock(mutex);
      // A chunk is handed out once it is close enough to the head, and, if
      // its numbers could bring pseudoCount to its limit, only when it is
      // the head, with the exact count before it.
      handOut.wait(lock, [&] {
        if (next >= stopFrom || next >= chunkCount) return true;
        if (next >= head + window) return false;
        const std::uint64_t bound =
            static_cast<std::uint64_t>(pseudoWritten) + numbersAheadBound + sizeOf(next);
        return bound <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) ||
               next == head;
      });
      if (next >= stopFrom || next >= chunkCount) return;
      index = next++;
      chunk = &active.emplace_back();
      const Offset from = index * perChunk;
      chunk->first = NumberAt(plan.first, from);
      chunk->last = NumberAt(plan.first, from + sizeOf(index) - 1);
      chunk->publishedNext = chunk->first;
      if (index == head) pseudoBefore = pseudoWritten;
      numbersAheadBound += sizeOf(index);
    }
    try {
      scanChunk(index, *chunk, pseudoBefore, blocks);
    } catch (const WorkerStopped&) {
      // The chunk is no longer wanted; its unpublished rows go with the window.
    }
  }
}

/// The scan of one chunk: the batch engine a block at a time where it
/// covers the chunk, with single numbers it cannot finish (and every chunk
/// it does not cover) scanned on a window, all into one row buffer. Rows are
/// published at number boundaries only.
struct ChunkScan {
  Engine& engine;
  const Offset index;
  Chunk& chunk;
  const std::int32_t pseudoBefore;
  std::vector<std::string> notes;
  std::int32_t pseudoCount;  ///< pseudoCount after the numbers scanned so far

  // Rows wait here until a number boundary lets them be published: the
  // rows before `ready` are those of the numbers below `readyNext`.
  std::string local;
  std::size_t ready = 0;
  Number readyNext;
  RowCounts counts, readyCounts;
  /// Boundaries inside the rows before `ready`, some kInnerBoundaryBytes
  /// apart, published with them.
  std::vector<InnerBoundary> inner;
  std::size_t innerAt = 0;  ///< bytes of `local` up to the last of them
  Clock::time_point lastPublish = Clock::now();
  std::uint32_t boundaries = 0;
  bool failed = false;
  std::string message;  ///< failed: the error as the status box words it
  /// Room the row buffer keeps (the batch engine's publishing size and a
  /// row), so that it does not grow by copying.
  std::size_t reserveBytes = 0;
  /// Rows of a chunk ahead of the head stay in `local` (up to the chunk's
  /// share of the buffer, and half of it), published only once it is the
  /// head.
  bool holdAhead = false;

  ChunkScan(Engine& e, Offset i, Chunk& c, std::int32_t before)
      : engine(e), index(i), chunk(c), pseudoBefore(before), pseudoCount(before),
        readyNext(c.first) {}

  /// Publishes every row of the buffer, which end at the boundary before
  /// `nextN`, and takes a buffer the writer is done with in its place.
  /// With `end`, the rows end there rather than at the buffer's size, and
  /// the buffer taken keeps its size (its bytes are written over from
  /// `*end`, then 0, and it is not zero-filled again); without it, the
  /// buffer taken is emptied.
  void publish(const Number& nextN, const RowCounts& upTo, std::size_t* end = nullptr) {
    std::unique_lock lock(engine.mutex);
    // A chunk holds a bounded amount of rows the writer has not taken.
    chunk.room.wait(lock, [&] { return engine.hasRoom(index, chunk); });
    if (chunk.stop.load()) throw WorkerStopped{};
    if (holdAhead && index != engine.head &&
        (end != nullptr ? *end : local.size()) < engine.bufferCap / 2) {
      // A chunk ahead of the head keeps its rows in its own buffer, which
      // goes to the writer whole once the chunk is the head or finished:
      // its rows are not cut into pieces it does not need.
      return;
    }
    if (end != nullptr) local.resize(*end);
    engine.publishInto(chunk, std::move(local), nextN, upTo, std::move(inner));
    local.clear();
    inner.clear();
    innerAt = 0;
    engine.takeSpare(local);
    if (end != nullptr) {
      *end = 0;
    } else {
      local.clear();
    }
    const bool isHead = index == engine.head;
    lock.unlock();
    if (!engine.plan.quiet) local.reserve(reserveBytes);
    if (isHead) engine.writerWake.notify_one();
    ready = 0;
    lastPublish = Clock::now();
  }

  /// Every row so far belongs to numbers below `nextN`; publishes them when
  /// enough are ready or some time has passed. With `end`, the rows end
  /// there (as for publish).
  void boundary(const Number& nextN, bool askClock, std::size_t publishBytes = kPublishBytes,
                std::size_t* end = nullptr) {
    ready = end != nullptr ? *end : local.size();
    readyNext = nextN;
    readyCounts = counts;
    if (ready >= innerAt + kInnerBoundaryBytes) {
      inner.push_back(InnerBoundary{ready, nextN, counts});
      innerAt = ready;
    }
    if (ready >= publishBytes ||
        (askClock && Clock::now() - lastPublish >= kPublishEvery)) {
      publish(readyNext, readyCounts, end);
    }
  }

  /// Scans first .. last on a fresh window (from plan.replayFrom when set).
  /// Returns false when a run error ended it.
  bool runWindow(const Number& first, const Number& last, bool keepPrepareNotes);
  /// Puts the plan's options and first .. last into a fresh window.
  void prepareWindow(ui::Form1& form, const Number& first, const Number& last,
                     bool keepPrepareNotes);
  /// A run error ended the window at `failingN`: the rows before it end at
  /// its boundary (when no row of it marked one yet), and the rows it filed
  /// follow as the tail.
  void failAt(const Number& failingN, bool atBoundary, std::uint64_t testedBefore,
              const std::string& error);
  /// Scans the chunk with the batch engine.
  void runBatch(const batch::BatchEngine& batchEngine, std::unique_ptr<batch::BlockScan>& blocks);
  /// Publishes what is left and marks the chunk finished.
  void finish();
};

bool ChunkScan::runWindow(const Number& first, const Number& last, bool keepPrepareNotes) {
  const JobsPlan& plan = engine.plan;
  WorkerPlatform host(chunk.stop, notes);
  ui::Form1 form(host);
  const window::Behaviour behaviour(form);
  prepareWindow(form, first, last, keepPrepareNotes);

  const std::uint64_t testedAtStart = counts.tested;
  Number rowN = first;
  bool haveRowN = false;
  // A row of a number other than the previous row's starts a new number:
  // every row before it belongs to finished numbers.
  const WindowRows rows(
      form, plan.replayFrom ? std::optional<Number>(chunk.first) : std::nullopt,
      [&](std::size_t list, const std::string& text) {
        const Number& n = form.state.curN;
        if (!haveRowN || n != rowN) {
          haveRowN = true;
          rowN = n;
          counts.tested = testedAtStart + rows.testedBefore(n);
          boundary(n, (++boundaries & 15) == 0);
        }
        if (list < counts.rows.size()) ++counts.rows[list];  // a verdict is no list's row
        if (!plan.quiet && plan.lists[list]) {
          AppendRow(local, plan.format, kRowListNames[list], n, text);
        }
      });

  form.Command1.click();
  counts.tested = testedAtStart + rows.testedInStretch();
  pseudoCount = form.state.pseudoCount;

  const scan::RunEnd end = behaviour.lastRunEnd().value_or(scan::RunEnd{});
  if (!end.isError()) return true;
  const Number& failingN = form.state.curN;
  failAt(failingN, rows.inStretch() && (!haveRowN || rowN != failingN),
         testedAtStart + rows.testedBefore(failingN), end.message);
  return false;
}

void ChunkScan::prepareWindow(ui::Form1& form, const Number& first, const Number& last,
                              bool keepPrepareNotes) {
  const JobsPlan& plan = engine.plan;
  form.rowTextBudget().setLimit(0);  // rows are published as filed: keep only each list's newest
  const std::size_t notesBefore = notes.size();
  plan.prepare(form);
  // Putting the options into the controls brings up the same messages in
  // every window; the command shows them once, with the first chunk.
  if (!keepPrepareNotes) notes.resize(notesBefore);
  form.state.fromN = plan.replayFrom ? *plan.replayFrom : first;
  form.state.toN = last;
  form.state.pseudoCount = pseudoCount;
}

void ChunkScan::failAt(const Number& failingN, bool atBoundary, std::uint64_t testedBefore,
                       const std::string& error) {
  if (atBoundary) {
    ready = local.size();
    readyNext = failingN;
    readyCounts = counts;
    readyCounts.tested = testedBefore;
  }
  failed = true;
  message = error;
}

void ChunkScan::runBatch(const batch::BatchEngine& batchEngine,
                         std::unique_ptr<batch::BlockScan>& blocks) {
  // Numbers the engine hands over are scanned on a window each; the rows
  // the engine counted so far go into the counts first, so that the counts
  // of a boundary inside the window's number are whole.
  struct OnWindow final : batch::PerNumber {
    ChunkScan& scan;
    batch::RowTally& tally;
    OnWindow(ChunkScan& s, batch::RowTally& t) : scan(s), tally(t) {}
    void absorb() {
      scan.counts.rows[0] += tally.primes;
      scan.counts.rows[1] += tally.composites;
      scan.counts.tested += tally.tested;
      tally = {};
    }
    bool scanOne(const Number& n) override {
      absorb();
      return scan.runWindow(n, n, false);
    }
  };
  batch::RowTally tally;
  OnWindow onWindow(*this, tally);
  const std::size_t publishBytes = kBatchPublishBytes;
  // Tab-separated rows of every list tell the writer their own boundaries,
  // where a stop can cut them; other rows get one marked every
  // kInnerBoundaryBytes, so the engine stops that often. (For the default
  // rows, those stops would cost some 3% more instructions for nothing.)
  const bool rowsTellBoundaries =
      engine.plan.format == RowFormat::Tsv && engine.plan.lists == AllRowLists();
  const std::size_t step = rowsTellBoundaries ? publishBytes : kInnerBoundaryBytes;
  // A chunk ahead of the head holds up to half its share before it
  // publishes, and a block's rows past that: room for them from the start,
  // so that its buffer never grows by copying (every buffer is alike for
  // reuse, and none is given up for a larger one).
  const std::size_t held = engine.plan.jobs <= 1 ? 0 : engine.bufferCap / 2;
  reserveBytes = held + publishBytes + (128 << 10);
  holdAhead = true;
  // The rows end at `end`; past it, `local` keeps the size it grew to,
  // whose bytes the engine writes over rather than zero-filling them
  // again: a reused buffer pays its zero fill once.
  std::size_t end = 0;
  if (!engine.plan.quiet) {
    // A buffer the writer is done with, rather than fresh pages per chunk.
    {
      std::lock_guard lock(engine.mutex);
      engine.takeSpare(local);
    }
    local.reserve(reserveBytes);
  }
  if (blocks) {
    blocks->restart(chunk.first, chunk.last);
  } else {
    blocks = batchEngine.scan(chunk.first, chunk.last);
  }
  while (!blocks->done()) {
    if (chunk.stop.load(std::memory_order_relaxed)) throw WorkerStopped{};
    // Rows up to the publishing size, in steps that end at boundaries.
    const std::size_t limit = std::min(
        step, end >= publishBytes ? publishBytes : publishBytes - std::min(end, publishBytes - 4096));
    const bool ok =
        blocks->scanBlock(engine.plan.quiet ? nullptr : &local, tally, onWindow, limit, &end);
    onWindow.absorb();
    if (!ok) {
      local.resize(end);
      return;  // the window of the failing number left its boundary and tail
    }
    boundary(blocks->next(), true, publishBytes, &end);
  }
  local.resize(end);
}

void ChunkScan::finish() {
  bool isHead = false;
  {
    std::unique_lock lock(engine.mutex);
    chunk.room.wait(lock, [&] { return engine.hasRoom(index, chunk); });
    if (chunk.stop.load()) return;
    if (failed) {
      chunk.tail = local.substr(ready);
      chunk.tailCounts = counts;
      local.resize(ready);
      engine.publishInto(chunk, std::move(local), readyNext, readyCounts, std::move(inner));
    } else {
      engine.publishInto(chunk, std::move(local), chunk.last + 1, counts, std::move(inner));
    }
    chunk.failed = failed;
    if (failed) chunk.message = message;
    chunk.notes = std::move(notes);
    chunk.pseudoReports = pseudoCount - pseudoBefore;
    chunk.finished = true;
    isHead = index == engine.head;
  }
  // The writer looks at a chunk that becomes the head by itself: only the
  // head's end wakes it.
  if (isHead) engine.writerWake.notify_one();
}

void Engine::scanChunk(Offset index, Chunk& chunk, std::int32_t pseudoBefore,
                       std::unique_ptr<batch::BlockScan>& blocks) {
  ChunkScan scan(*this, index, chunk, pseudoBefore);
  if (batchEngine && !plan.replayFrom && batch::BatchEngine::Covers(chunk.first, chunk.last)) {
    // The options' messages come from the probe window that compiled them.
    if (index == 0) scan.notes = probeNotes;
    scan.runBatch(*batchEngine, blocks);
  } else {
    scan.runWindow(chunk.first, chunk.last, index == 0);
  }
  scan.finish();
}

/// The batch engine for the options `prepare` puts into a window, or null
/// where it declines them. `notes` gets the messages that brings up.
std::unique_ptr<batch::BatchEngine> CompileBatch(const JobsPlan& plan,
                                                 std::vector<std::string>& notes) {
  if (!plan.batch || plan.replayFrom) return nullptr;
  const std::atomic<bool> never{false};
  WorkerPlatform host(never, notes);
  ui::Form1 form(host);
  const window::Behaviour behaviour(form);
  plan.prepare(form);
  const std::optional<Range> range = ReadRange(form.txStart.text(), form.txEnd.text());
  if (!range) return nullptr;
  batch::ScanSettings settings = BatchSettingsOf(form, host.numberFormat());
  settings.singleNumber = range->startN == range->endN;
  // The engine writes the primes and composites rows the plan asks for, in
  // its form; the numbers it hands to a window get the plan's lists and
  // form there (ChunkScan::runWindow).
  batch::RowForm rows;
  rows.primes = plan.lists[kPrimeList];
  rows.composites = plan.lists[kCompositeList];
  rows.jsonl = plan.format == RowFormat::Jsonl;
  return batch::BatchEngine::Make(settings, rows);
}

/// Numbers per chunk: some 64 chunks per worker, so that the last chunks
/// leave little idle time at the end (16 per worker cost a fifth of the
/// speed of 8 workers), and at least 512 numbers, so that making a window
/// per chunk costs nothing.
std::uint64_t ChunkNumbers(Offset count, int jobs) {
  const Offset perChunk = count / (static_cast<Offset>(jobs) * 64);
  return static_cast<std::uint64_t>(std::clamp<Offset>(perChunk, 512, 16384));
}

/// Numbers per chunk of the batch engine. A chunk ahead of the one being
/// written keeps its rows in one buffer up to half its share of the
/// buffer, and waits once it holds all of it: so a chunk's rows should
/// come to less than its share, or it stalls; past half of it they take a
/// second buffer. `rowBytes` of rows by the estimate, which counts the
/// primes' rows twice over, are about 0.6 times as many in fact. Each chunk
/// costs its worker a walk over every sieve prime to move its sieve on (and
/// one per block): fewer, larger chunks cost fewer walks, and near 10^11
/// that walk outweighs the second buffer's memory (chunks of some nine
/// tenths of the share against some half: 12% less wall time at 8 workers,
/// 16% less CPU). On one worker every
/// chunk is the head and publishes as it goes: the stretch is one chunk (up
/// to 2^26 numbers), whose sieve is set up once, for its whole length.
std::uint64_t BatchChunkNumbers(const JobsPlan& plan, const batch::BatchEngine& engine,
                                std::size_t rowBytes, Offset count, int jobs) {
  if (jobs == 1) {
    return static_cast<std::uint64_t>(
        std::clamp<Offset>(count, batch::BlockScan::kBlock, Offset{1} << 26));
  }
  // Some 16 chunks per worker at least: a chunk takes a millisecond or
  // so, and the last ones leave little idle time at the end.
  Offset perChunk = count / (static_cast<Offset>(jobs) * 16);
  if (!plan.quiet) {
    // `rowBytes` of rows, by the rows of the range's end.
    const double bytes = std::max(engine.rowBytesPerNumber(plan.last), 1.0);
    perChunk = std::min<Offset>(perChunk, static_cast<Offset>(static_cast<double>(rowBytes) / bytes));
  }
  return static_cast<std::uint64_t>(std::clamp<Offset>(perChunk, 1024, 65536));
}

}  // namespace

bool BatchEngineCovers(const JobsPlan& plan) {
  std::vector<std::string> notes;
  return CompileBatch(plan, notes) != nullptr &&
         batch::BatchEngine::Covers(plan.first, plan.last);
}

namespace {

/// Sets how the engine's stretch is cut into chunks and how far ahead of
/// the head they are handed out and may buffer rows, for `jobs` workers.
void CutIntoChunks(Engine& engine, int jobs) {
  const JobsPlan& plan = engine.plan;
  // The batch engine's chunks are over soon: two per worker ahead of the
  // head keep every worker busy. What they may hold together is a quarter of
  // the windows' budget (at most 2 MB a chunk), so that the rows waiting
  // stay within the memory of a few workers.
  const std::size_t ahead = engine.batchEngine ? 2 : 4;
  engine.window = static_cast<Offset>(jobs) * ahead;
  engine.bufferCap = engine.batchEngine
          ? std::clamp<std::size_t>(kBufferBudget / 4 / (static_cast<std::size_t>(jobs) * ahead),
                                    kPublishBytes, 2 * kChunkBufferBytes)
          : std::clamp<std::size_t>(kBufferBudget / (static_cast<std::size_t>(jobs) * ahead),
                                    kPublishBytes, kChunkBufferBytes);
  engine.perChunk = plan.chunkNumbers != 0 ? plan.chunkNumbers
                    : engine.batchEngine
                        // one and a half times a chunk's share by the
                        // estimate: some nine tenths of it in fact
                        ? BatchChunkNumbers(plan, *engine.batchEngine, engine.bufferCap / 2 * 3,
                                            engine.count, jobs)
                        : ChunkNumbers(engine.count, jobs);
  // Replaying numbers before the stretch takes one window for all of it.
  if (plan.replayFrom) engine.perChunk = static_cast<std::uint64_t>(std::max<Offset>(engine.count, 1));
  engine.chunkCount = (engine.count + engine.perChunk - 1) / engine.perChunk;
  engine.pseudoWritten = plan.pseudoCountBefore;
}

/// What the writer took from the head chunk in one look at it.
struct HeadTake {
  std::vector<Piece> pieces;  ///< rows published since the last look
  Number nextN;          ///< rows of every number below this are taken
  RowCounts counts;      ///< counts of the chunk's rows taken so far
  bool finished = false;  ///< the chunk is over: the fields below are set
  bool failed = false;
  std::string message;
  std::string tail;
  RowCounts tailCounts;
  std::vector<std::string> notes;
  std::int32_t pseudoReports = 0;
};

/// Waits a little for the head chunk to publish rows or finish, and takes
/// what it has; `take.nextN` stays `reachedN` when nothing was handed out.
void TakeFromHead(Engine& engine, const Number& reachedN, HeadTake& take) {
  take.nextN = reachedN;
  std::unique_lock lock(engine.mutex);
  auto headReady = [&] {
    if (engine.head >= engine.next) return false;  // not handed out yet
    const Chunk& chunk = engine.at(engine.head);
    return !chunk.published.empty() || chunk.finished;
  };
  engine.writerWake.wait_for(lock, kWriterWake, headReady);
  if (engine.head >= engine.next) return;
  Chunk& chunk = engine.at(engine.head);
  take.pieces.swap(chunk.published);
  engine.buffered -= chunk.publishedBytes;
  chunk.publishedBytes = 0;
  chunk.room.notify_one();  // its worker may wait for the writer to take its rows
  take.nextN = chunk.publishedNext;
  take.counts = chunk.publishedCounts;
  take.finished = chunk.finished;
  if (take.finished) {
    take.failed = chunk.failed;
    take.message = std::move(chunk.message);
    take.tail = std::move(chunk.tail);
    take.tailCounts = chunk.tailCounts;
    take.notes = std::move(chunk.notes);
    take.pseudoReports = chunk.pseudoReports;
  }
}

/// Hands the row buffers the writer is done with back for the workers to
/// reuse.
void Recycle(Engine& engine, std::vector<Piece>& pieces, int jobs) {
  std::lock_guard lock(engine.mutex);
  for (Piece& piece : pieces) {
    if (piece.rows.capacity() < kPublishBytes) continue;
    if (engine.spare.size() >= engine.window + static_cast<std::size_t>(jobs) + 2) break;
    // Its size stays: a worker writes over it (or empties it).
    engine.spare.push_back(std::move(piece.rows));
  }
  pieces.clear();
}

/// Drops the written head chunk, counting its pseudoprime reports; the next
/// chunk becomes the head, and one more may be handed out.
void AdvanceHead(Engine& engine, std::int32_t pseudoReports) {
  {
    std::lock_guard lock(engine.mutex);
    engine.numbersAheadBound -= engine.sizeOf(engine.head);
    engine.pseudoWritten += pseudoReports;
    engine.active.pop_front();
    ++engine.head;
    // The new head may publish without limit, and one more chunk may be
    // handed out.
    if (engine.head < engine.next) engine.at(engine.head).room.notify_one();
  }
  engine.handOut.notify_one();
}

}  // namespace

Outcome RunJobs(const JobsPlan& plan, RowSink& writer, std::size_t* peakBuffered) {
  // Row buffers of a few hundred kilobytes come and go with every chunk.
  // Kept in the heap once freed (not mapped and unmapped each time), they
  // are reused without fresh pages: a page fault per 4 KB of rows cost the
  // workers more than the kernel's share of a scan should be.
  static std::once_flag heapSettings;
  std::call_once(heapSettings, [] {
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
  });
  Engine engine(plan);
  engine.count = CountNumbers(plan.first, plan.last);
  const int jobs = std::max(1, plan.jobs);
  engine.batchEngine = CompileBatch(plan, engine.probeNotes);
  CutIntoChunks(engine, jobs);

  std::vector<std::thread> workers;
  const int threads = static_cast<int>(std::min<Offset>(jobs, engine.chunkCount));
  {
    // The stop signals are this thread's: the workers start with them held.
    const HoldStopSignals held;
    for (int i = 0; i < threads; ++i) workers.emplace_back([&engine] { engine.work(); });
  }

  Outcome end;  // completed unless a step below ends the scan otherwise
  RowCounts written;  // counts of the chunks before the head
  Number reachedN = plan.first;
  while (true) {
    if (engine.head == engine.chunkCount) break;
    HeadTake take;
    TakeFromHead(engine, reachedN, take);
    RowCounts total = written;
    total += take.counts;
    // Each piece of rows ends at a number boundary.
    bool refused = false;
    for (Piece& piece : take.pieces) {
      RowCounts upTo = written;
      upTo += piece.counts;
      for (InnerBoundary& at : piece.inner) at.counts += written;
      if (!writer.writeUpTo(piece.rows, piece.next, upTo, piece.inner)) {
        refused = true;
        break;
      }
      reachedN = piece.next;
    }
    if (refused) {
      end = RowsRefusedOutcome();
      break;
    }
    if (take.nextN != reachedN || take.finished) {
      reachedN = take.nextN;
      writer.reached(take.nextN, total);
    }
    Recycle(engine, take.pieces, jobs);
    if (take.finished) {
      for (const std::string& note : take.notes) std::fputs(note.c_str(), stderr);
      written = total;
      if (take.failed) {
        // The failing number's own rows come after its boundary.
        if (!take.tail.empty() && !writer.write(take.tail)) {
          end = RowsRefusedOutcome();
          break;
        }
        written += take.tailCounts;
        written -= take.counts;
        end = FailedOutcome(std::move(take.message));
        break;
      }
      AdvanceHead(engine, take.pseudoReports);
      if (engine.head == engine.chunkCount) continue;  // done: no interrupt to see
    }
    if (!writer.keepGoing()) {
      end = StoppedOutcome(reachedN);
      written = total;
      break;
    }
  }
  engine.stopChunks(0);
  for (std::thread& worker : workers) worker.join();
  if (peakBuffered != nullptr) *peakBuffered = engine.peakBuffered;
  end.counts = written;
  return end;
}

}  // namespace headless
