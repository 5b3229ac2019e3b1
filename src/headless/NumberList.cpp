// SPDX-License-Identifier: GPL-3.0-or-later
// The workers take the next lines in groups of up to 256 (one of them reads
// the input at a time), test them with the batch engine where it covers
// them and otherwise on a window of their own, and hand back each group's
// rows; the thread that calls RunNumberList writes the results in input
// order. Only a bounded number of groups is taken ahead of the one being
// written.

#include "headless/NumberList.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "batch/BatchScan.h"
#include "headless/BatchSettings.h"
#include "headless/HeadlessPlatform.h"
#include "headless/MessageText.h"
#include "headless/RowLists.h"
#include "headless/RowWriter.h"
#include "headless/WindowRows.h"
#include "headless/WorkerPlatform.h"
#include "platform/Platform.h"
#include "scan/RunControl.h"
#include "scan/RunEnd.h"
#include "ui/Form1.h"
#include "ui/ListHandlers.h"
#include "window/Behaviour.h"

namespace headless {

using platform::Number;

namespace {

/// A line longer than this is no number the window takes; only its start is
/// kept, so that a file without line breaks cannot fill the memory.
constexpr std::size_t kLineKept = 4096;
/// Lines a worker takes at once, tests and hands back as one group: a lock
/// of the engine, a row buffer and a write per line would cost more than
/// testing the line where the batch engine does.
constexpr std::size_t kTakeAtOnce = 256;
/// Groups taken ahead of the group being written, per worker (about 4096
/// lines), and at least kLeastAhead in all: the writer is woken once half
/// of them are ready, so that one worker wakes it seldom.
constexpr std::size_t kAheadPerWorker = 16;
constexpr std::size_t kLeastAhead = 64;
/// Bytes of rows a group's buffer is made with: those of its lines where
/// the batch engine tests them (a verdict and a short row each), so that it
/// seldom grows.
constexpr std::size_t kGroupRowBytes = kTakeAtOnce * 96;
/// The writer asks the sink whether to go on at least this often.
constexpr auto kWriterWake = std::chrono::milliseconds(20);
using Clock = std::chrono::steady_clock;

/// Whether every byte of `text` is below 0x80, eight bytes at a time.
bool IsAscii(std::string_view text) {
  std::uint64_t bits = 0;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    bits |= word;
  }
  for (; i < text.size(); ++i) bits |= static_cast<unsigned char>(text[i]);
  return (bits & 0x8080808080808080) == 0;
}

/// The value of eight ASCII digits at p, the first the most significant;
/// none when a byte is no digit. Eight bytes at a time: each byte checked
/// by its two halves, then pairs, fours and the eight combined by
/// multiplications.
std::optional<std::uint64_t> EightDigits(const char* p) {
  std::uint64_t x;
  std::memcpy(&x, p, 8);  // p[0] in the lowest byte
  // A digit is 0x30 .. 0x39: its high half 3, and 6 more still has it.
  const std::uint64_t high = x & 0xF0F0F0F0F0F0F0F0;
  const std::uint64_t highPlus6 = (x + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0;
  if ((high | highPlus6 >> 4) != 0x3333333333333333) return std::nullopt;
  x -= 0x3030303030303030;
  x = (x * 10 + (x >> 8)) & 0x00FF00FF00FF00FF;            // pairs
  x = (x * 100 + (x >> 16)) & 0x0000FFFF0000FFFF;          // fours
  return (x * 10000 + (x >> 32)) & 0x00000000FFFFFFFF;     // the eight
}

/// The value of a line that is plain decimal digits, without a leading
/// zero and no longer than a range text may be; none for any other text
/// (those go to a window).
std::optional<batch::u128> PlainWholeNumber(std::string_view text) {
  if (text.empty() || text.size() > scan::kMaxRangeChars || text.front() == '0') {
    return std::nullopt;
  }
  const std::size_t head = text.size() % 8;
  std::uint64_t first = 0;
  for (std::size_t i = 0; i < head; ++i) {
    const auto digit = static_cast<unsigned>(text[i] - '0');
    if (digit > 9) return std::nullopt;
    first = first * 10 + digit;
  }
  batch::u128 value = first;
  for (std::size_t i = head; i < text.size(); i += 8) {
    const std::optional<std::uint64_t> eight = EightDigits(text.data() + i);
    if (!eight) return std::nullopt;
    value = value * 100000000 + *eight;
  }
  return value;
}

/// The lines of a file descriptor, read in blocks. A read that would wait
/// (a pipe whose writer is slow) waits in steps, so that a stop is seen
/// and the scan can end while no line comes.
class LineReader {
 public:
  enum class Got { Line, End, Stopped, Failed };

  LineReader(int fd, const std::atomic<bool>& stop) : fd_(fd), stop_(stop) {}

  /// The next line, without its "\n"; only its first kLineKept bytes.
  Got next(std::string& line) {
    std::string_view view;
    const Got got = next(view, line);
    if (got == Got::Line && view.data() != line.data()) line.assign(view);
    return got;
  }

  /// The same as a view: into the buffer where the whole line is there
  /// (the usual case), otherwise into `line`, which holds it then.
  Got next(std::string_view& view, std::string& line) {
    if (begin_ < end_) {
      const char* start = buffer_.data() + begin_;
      const auto* newline = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
      if (newline != nullptr) {
        const auto size = static_cast<std::size_t>(newline - start);
        view = std::string_view(start, std::min(size, kLineKept));
        begin_ += size + 1;
        return Got::Line;
      }
    }
    const Got got = collect(line);
    view = line;
    return got;
  }

  /// The next line can be had without waiting for the input.
  [[nodiscard]] bool buffered() const { return begin_ < end_ || ended_; }

  /// The reason of a Failed read (an errno value).
  [[nodiscard]] int error() const { return error_; }

 private:
  /// The next line, gathered into `line` across reads of the input.
  Got collect(std::string& line) {
    line.clear();
    bool any = false;
    while (true) {
      if (begin_ == end_) {
        if (ended_) return any ? Got::Line : Got::End;
        if (const auto got = fill(); got != Got::Line) return got;
        continue;
      }
      const char* start = buffer_.data() + begin_;
      const auto* newline = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
      const std::size_t size = newline != nullptr ? static_cast<std::size_t>(newline - start)
                                                  : end_ - begin_;
      line.append(start, std::min(size, kLineKept - std::min(kLineKept, line.size())));
      any = true;
      begin_ += size;
      if (newline != nullptr) {
        ++begin_;
        return Got::Line;
      }
    }
  }

  /// Reads the next block: Line once there is one or the input has ended.
  Got fill() {
    while (true) {
      if (stop_.load()) return Got::Stopped;
      pollfd ready{fd_, POLLIN, 0};
      const int polled = ::poll(&ready, 1, 100);
      if (polled == 0 || (polled < 0 && errno == EINTR)) continue;
      const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n < 0) {
        error_ = errno;
        return Got::Failed;
      }
      begin_ = 0;
      end_ = static_cast<std::size_t>(n);
      ended_ = n == 0;
      return Got::Line;
    }
  }

  int fd_;
  const std::atomic<bool>& stop_;
  std::vector<char> buffer_ = std::vector<char>(std::size_t{1} << 16);
  std::size_t begin_ = 0, end_ = 0;  ///< the bytes of buffer_ not yet taken
  bool ended_ = false;
  int error_ = 0;
};

/// What testing a group of lines (those a worker took at once) came to.
struct Result {
  bool ready = false;
  std::uint64_t line = 0;  ///< the line number (from 1) of its last line tested
  std::string rows;        ///< the rows of its lines, in input order
  RowCounts counts;
  /// Boundaries after some of its lines (`next` the line's number), some
  /// kInnerBoundaryBytes of rows apart: where a stop may cut its rows.
  std::vector<InnerBoundary> inner;
  bool failed = false;  ///< its last line tested failed, and ends the scan
  std::string message;  ///< failed: the error as the status box words it
  std::vector<std::string> notes;
};

struct Engine {
  const NumberListPlan& plan;
  std::mutex mutex;
  std::condition_variable handOut;     ///< room to take a line ahead
  std::condition_variable writerWake;  ///< the result being waited for is ready
  std::deque<Result> results;          ///< groups written .. taken - 1
  std::uint64_t written = 0;           ///< groups written (index of results.front())
  std::uint64_t taken = 0;             ///< groups taken
  std::uint64_t linesRead = 0;         ///< input lines read
  bool inputEnded = false;
  /// The input could not be read: the error, for the writer (under mutex).
  std::optional<std::string> readFailure;
  std::atomic<bool> stop{false};
  std::size_t ahead = 0;  ///< groups taken ahead of the one written, at most
  /// The writer is woken once this many groups wait: half the room, so
  /// that the workers go on testing while it writes.
  std::size_t wakeAt = 1;
  /// The writer waits for the groups ahead (under mutex): a worker that
  /// sees them ready wakes it, and clears this.
  bool writerAsleep = false;
  /// Row buffers the writer is done with, for the next groups (under mutex).
  std::vector<std::string> spareRows;

  /// One worker reads at a time, under readMutex alone, so that a slow
  /// input holds up neither the writer nor the workers that test.
  std::mutex readMutex;
  LineReader reader;
  std::uint64_t readerLines = 0;  ///< lines the reader has given (under readMutex)
  std::string lineBuffer;         ///< the line being read (under readMutex)

  explicit Engine(const NumberListPlan& p) : plan(p), reader(p.input, stop) {}

  /// A line taken to test: its line number and its text.
  struct Entry {
    std::uint64_t line = 0;
    std::string text;
  };

  /// The lines of a group taken to test. The entries' texts are kept from
  /// group to group, so that taking a line allocates nothing.
  struct Group {
    std::uint64_t index = 0;  ///< among the groups
    std::vector<Entry> entries = std::vector<Entry>(kTakeAtOnce);
    std::size_t count = 0;    ///< entries in use
  };

  /// The next group of lines to test, up to kTakeAtOnce of them; none at
  /// the end of the input or when the scan stops, or while the groups ahead
  /// of the writer fill the room for them.
  void take(Group& group) {
    group.count = 0;
    std::lock_guard readLock(readMutex);
    {
      std::unique_lock lock(mutex);
      handOut.wait(lock, [&] { return stop.load() || inputEnded || taken < written + ahead; });
      if (stop.load() || inputEnded) return;
    }
    std::string& line = lineBuffer;
    std::string_view lineView;
    bool ended = false;
    std::optional<std::string> failure;
    while (group.count < kTakeAtOnce) {
      // More lines only while they are there: a slow input's line is tested
      // as soon as it comes.
      if (group.count != 0 && !reader.buffered()) break;
      const LineReader::Got got = reader.next(lineView, line);
      if (got == LineReader::Got::Stopped) return;
      if (got != LineReader::Got::Line) {
        ended = true;
        if (got == LineReader::Got::Failed) failure = std::strerror(reader.error());
        break;
      }
      ++readerLines;
      const std::string_view text = NumberLineView(lineView);
      if (text.empty()) continue;
      Entry& entry = group.entries[group.count++];
      entry.line = readerLines;
      // As an argument: valid UTF-8, as the window would hold it (ASCII,
      // the usual line, already is).
      if (IsAscii(text)) {
        entry.text.assign(text);
      } else {
        entry.text = ArgumentText(text);
      }
    }
    {
      std::lock_guard lock(mutex);
      if (group.count != 0) {
        group.index = taken++;
        results.emplace_back();
      }
      linesRead = readerLines;
      if (ended) {
        inputEnded = true;
        readFailure = failure;
      }
    }
    if (ended) {
      writerWake.notify_all();
      handOut.notify_all();
    }
  }

  /// Passes over the first `count` lines. Returns the problem: the input
  /// cannot be read, or ends before them (it is not the input those lines
  /// were done of).
  std::optional<std::string> skip(std::uint64_t count) {
    std::string line;
    for (std::uint64_t i = 0; i < count; ++i) {
      const LineReader::Got got = reader.next(line);
      if (got == LineReader::Got::Failed) {
        return "cannot read the numbers: " + std::string(std::strerror(reader.error()));
      }
      if (got != LineReader::Got::Line) {
        return "the numbers end after line " + std::to_string(readerLines) + ", before the " +
               std::to_string(count) + " lines an earlier run recorded as done";
      }
      ++readerLines;
    }
    linesRead = readerLines;
    return std::nullopt;
  }

  void work() {
    std::unique_ptr<Window> window;
    Group group;
    try {
      while (true) {
        take(group);
        if (group.count == 0) return;
        if (!window) window = std::make_unique<Window>(*this, group.entries.front().text);
        Result result;
        {
          std::lock_guard lock(mutex);
          if (!spareRows.empty()) {
            result.rows.swap(spareRows.back());
            spareRows.pop_back();
          }
        }
        result.rows.reserve(kGroupRowBytes);
        window->testGroup(group, result);
        result.ready = true;
        bool wake = false;
        {
          std::lock_guard lock(mutex);
          const bool failed = result.failed;
          results[static_cast<std::size_t>(group.index - written)] = std::move(result);
          // The writer looks by itself every kWriterWake; waking it for
          // every group would cost more than testing one. Half the room
          // used, a failure or the groups after the end of the input was
          // seen (the writer waits only for them) are worth a wake, once
          // while it sleeps: awake, it sees them before it sleeps again.
          wake = writerAsleep && (failed || taken >= written + wakeAt || inputEnded);
          if (wake) writerAsleep = false;
        }
        if (wake) writerWake.notify_all();
      }
    } catch (const WorkerStopped&) {
      // The scan ended early; the lines taken are tested again by a resumed run.
    }
  }

  /// A worker's window, made with the options once and used for every line
  /// the worker tests. Each test is a run of its own: the run's state is
  /// made afresh by every press of Test, and what the window keeps from one
  /// run to the next is put back as a fresh window has it first (the
  /// results cleared, the Base 6 text of the report empty), so every line
  /// gets the rows of `scan N` on a window of its own, at a fraction of the
  /// cost of making one.
  class Window {
   public:
    Window(Engine& engine, const std::string& number)
        : engine_(engine), host_(engine.stop, notes_), form_(host_), behaviour_(form_) {
      form_.rowTextBudget().setLimit(0);
      engine.plan.prepare(form_, number);
      prepared_ = std::move(notes_);
      notes_.clear();
      numberTest_ = batch::NumberTest::Make(BatchSettingsOf(form_, host_.numberFormat()));
      const RowLists written = engine.plan.quiet ? RowLists() : engine.plan.lists;
      wantRow_ = written[kPrimeList] || written[kCompositeList];
      tsvBoth_ = engine.plan.format == RowFormat::Tsv && written[kPrimeList] &&
                 written[kCompositeList] && written[kVerdictRows];
      watched_.emplace(form_, std::nullopt,
                       [this](std::size_t list, const std::string& text) { onRow(list, text); });
    }

    /// The lines of a group, in order, into `result`, up to the first that
    /// fails. The lines the batch engine takes are tested together first.
    void testGroup(const Group& group, Result& result) {
      items_.clear();
      itemOf_.assign(group.count, kNoItem);
      if (numberTest_) {
        for (std::size_t i = 0; i < group.count; ++i) {
          if (group.index == 0 && i == 0) continue;  // the first line: on the window
          const std::string& text = group.entries[i].text;
          const std::optional<batch::u128> value = PlainWholeNumber(text);
          if (!value || !batch::NumberTest::Covers(*value)) continue;
          itemOf_[i] = items_.size();
          items_.push_back({*value, text, wantRow_ ? &rows_[items_.size()] : nullptr});
        }
        numberTest_->testAll(items_);
      }
      for (std::size_t i = 0; i < group.count && !result.failed; ++i) {
        const Entry& entry = group.entries[i];
        const batch::NumberTest::Item* item = itemOf_[i] != kNoItem ? &items_[itemOf_[i]] : nullptr;
        if (item != nullptr && item->verdict != batch::SingleVerdict::PerNumber) {
          addRows(*item, result);
        } else {
          test(entry.text, group.index == 0 && i == 0, result);
        }
        result.line = entry.line;
        const std::size_t markedTo = result.inner.empty() ? 0 : result.inner.back().offset;
        if (!result.failed && result.rows.size() >= markedTo + kInnerBoundaryBytes) {
          result.inner.push_back(InnerBoundary{result.rows.size(), Number(entry.line), result.counts});
        }
      }
    }

    /// One single-number run of `number`, its rows, counts and messages
    /// added to `result` (failed, with the message, where the run fails);
    /// `first`: the first line of the input, which also shows the messages
    /// the options bring up.
    void test(const std::string& number, bool first, Result& result) {
      current_ = &result;
      // A window that has made no run still holds the number it was made
      // with; any other number is put in as for a window that has.
      if (used_ || number != form_.txStart.text()) {
        ui::ClearResults(form_);
        form_.state.b6.clear();
        form_.txStart.setText(number);
      }
      used_ = true;
      const std::uint64_t testedBefore = form_.state.testedCount;
      form_.Command1.click();
      current_ = nullptr;
      result.counts.tested += form_.state.testedCount - testedBefore;
      const scan::RunEnd end = behaviour_.lastRunEnd().value_or(scan::RunEnd{});
      if (end.isError()) {
        result.failed = true;
        result.message = end.message;
      }
      if (first) result.notes.insert(result.notes.end(), prepared_.begin(), prepared_.end());
      result.notes.insert(result.notes.end(), notes_.begin(), notes_.end());
      notes_.clear();
    }

   private:
    /// The rows of a line that the batch engine tested, as the window's
    /// run writes them: the verdict, then the primes or composites row.
    void addRows(const batch::NumberTest::Item& item, Result& result) {
      const bool prime = item.verdict == batch::SingleVerdict::Prime;
      ++result.counts.tested;
      if (tsvBoth_) {
        // Both rows in tab-separated form: their fixed parts in one piece,
        // a composite's row made in place.
        ++result.counts.rows[prime ? kPrimeList : kCompositeList];
        if (prime) {
          result.rows.append("verdict\tPrime\nprimes\t");
          result.rows.append(*item.row);
          result.rows.push_back('\n');
          return;
        }
        // A composite's two rows made in one buffer and appended at once.
        constexpr std::string_view kHead = "verdict\tComposite\ncomposites\t";
        char rows[kHead.size() + batch::NumberTest::kRowStartRoom + 1];
        std::memcpy(rows, kHead.data(), kHead.size());
        char* end = numberTest_->writeRowStart(item, rows + kHead.size());
        *end++ = '\n';
        result.rows.append(rows, static_cast<std::size_t>(end - rows));
        return;
      }
      if (!prime && item.row != nullptr) {
        item.row->clear();
        numberTest_->appendRowStart(item, *item.row);
      }
      const Number n = Number::FromParts(false, item.n, 0);
      current_ = &result;
      addRow(kVerdictRows, n, VerdictText(prime));
      addRow(prime ? kPrimeList : kCompositeList, n,
             item.row != nullptr ? std::string_view(*item.row) : std::string_view());
      current_ = nullptr;
    }

    void onRow(std::size_t list, const std::string& text) { addRow(list, form_.state.curN, text); }

    void addRow(std::size_t list, const Number& n, std::string_view text) {
      Result& result = *current_;
      if (list < result.counts.rows.size()) ++result.counts.rows[list];
      if (!engine_.plan.quiet && engine_.plan.lists[list]) {
        AppendRow(result.rows, engine_.plan.format, kRowListNames[list], n, text);
      }
    }

    Engine& engine_;
    std::vector<std::string> notes_;     ///< messages of the run under way
    std::vector<std::string> prepared_;  ///< messages the options brought up
    WorkerPlatform host_;
    ui::Form1 form_;
    window::Behaviour behaviour_;
    std::optional<WindowRows> watched_;  ///< the rows its runs file
    Result* current_ = nullptr;  ///< the result the rows go to
    bool used_ = false;          ///< a run has been made on it
    /// The runs of the lines the batch engine makes itself (none where it
    /// declines the options).
    std::unique_ptr<batch::NumberTest> numberTest_;
    bool wantRow_ = true;  ///< a primes or composites row is written
    bool tsvBoth_ = false;  ///< tab-separated, with the verdict, primes and composites rows
    static constexpr std::size_t kNoItem = ~std::size_t{0};
    std::vector<batch::NumberTest::Item> items_;  ///< the lines of a group it tests
    std::vector<std::size_t> itemOf_;  ///< each line's index in items_, or kNoItem
    std::vector<std::string> rows_ = std::vector<std::string>(kTakeAtOnce);  ///< their rows
  };

  void stopAll() {
    stop.store(true);
    handOut.notify_all();
    writerWake.notify_all();
  }
};

}  // namespace

std::string_view NumberLineView(std::string_view line) {
  line = line.substr(0, line.find('#'));
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
  while (!line.empty() && blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && blank(line.back())) line.remove_suffix(1);
  return line;
}

std::string NumberLineText(std::string_view line) { return std::string(NumberLineView(line)); }

Outcome RunNumberList(const NumberListPlan& plan, RowSink& sink) {
  Engine engine(plan);
  const int jobs = std::max(1, plan.jobs);
  engine.ahead = std::max(kLeastAhead, static_cast<std::size_t>(jobs) * kAheadPerWorker);
  engine.wakeAt = std::max<std::size_t>(1, engine.ahead / 2);
  if (auto problem = engine.skip(plan.skipLines)) return FailedOutcome(std::move(*problem));
  const std::uint64_t base = engine.linesRead;  // lines done before this run
  sink.reached(Number(base), RowCounts{});

  std::vector<std::thread> workers;
  {
    // The stop signals are this thread's, which writes: a signal then cuts
    // short a write that a slow output holds up. The workers start with
    // them held.
    const HoldStopSignals held;
    for (int i = 0; i < jobs; ++i) workers.emplace_back([&engine] { engine.work(); });
  }

  Outcome end;  // completed unless a step below ends the scan otherwise
  RowCounts written;
  std::uint64_t linesDone = base;
  std::vector<Result> batch;
  bool over = false;
  while (!over) {
    bool finished = false;
    std::optional<std::string> failure;
    batch.clear();
    {
      std::unique_lock lock(engine.mutex);
      const auto frontReady = [&] { return !engine.results.empty() && engine.results.front().ready; };
      const auto allDone = [&] { return engine.inputEnded && engine.written == engine.taken; };
      engine.writerAsleep = true;
      engine.writerWake.wait_for(lock, kWriterWake, [&] {
        return allDone() || (frontReady() && (engine.inputEnded ||
                                              engine.taken >= engine.written + engine.wakeAt ||
                                              engine.results.front().failed));
      });
      engine.writerAsleep = false;
      // Every result ready at the front, in order.
      while (frontReady()) {
        batch.push_back(std::move(engine.results.front()));
        engine.results.pop_front();
        ++engine.written;
      }
      if (batch.empty() && allDone()) {
        finished = true;
        linesDone = engine.linesRead;
        failure = engine.readFailure;
      }
    }
    if (!batch.empty()) engine.handOut.notify_all();
    for (Result& result : batch) {
      for (const std::string& note : result.notes) std::fputs(note.c_str(), stderr);
      if (result.failed) {
        // The failing line's rows come after the boundary of the line
        // before it.
        if (!result.rows.empty() && !sink.write(result.rows)) {
          end = RowsRefusedOutcome();
        } else {
          written += result.counts;
          end = FailedOutcome("line " + std::to_string(result.line) + ": " + result.message);
        }
        over = true;
        break;
      }
      for (InnerBoundary& at : result.inner) at.counts += written;
      written += result.counts;
      linesDone = result.line;
      if (!sink.writeUpTo(result.rows, Number(linesDone), written, result.inner)) {
        end = RowsRefusedOutcome();
        over = true;
        break;
      }
    }
    if (over) break;
    {
      // The row buffers go back to the workers: no buffer is freed on this
      // thread that another one made.
      std::lock_guard lock(engine.mutex);
      for (Result& result : batch) {
        if (engine.spareRows.size() >= engine.ahead) break;
        result.rows.clear();
        engine.spareRows.push_back(std::move(result.rows));
      }
    }
    if (finished && failure) {
      end = FailedOutcome("cannot read the numbers after line " + std::to_string(linesDone) +
                          ": " + *failure);
      break;
    }
    if (finished) {
      sink.reached(Number(linesDone), written);
      break;
    }
    if (!sink.keepGoing()) {
      end = StoppedOutcome(Number(linesDone));
      break;
    }
  }
  engine.stopAll();
  for (std::thread& worker : workers) worker.join();
  end.counts = written;
  return end;
}

}  // namespace headless
