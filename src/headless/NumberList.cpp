// SPDX-License-Identifier: GPL-3.0-or-later
// The workers take the next lines a few at a time (one of them reads the
// input at a time), test them on a window of their own and hand back their
// rows; the thread that calls RunNumberList writes the results in input
// order. Only a bounded number of lines is taken ahead of the one being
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

#include "bignum/Module1.h"
#include "headless/MessageText.h"
#include "headless/RowWriter.h"
#include "headless/WorkerPlatform.h"
#include "platform/Platform.h"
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
/// The composites' index in kRowListNames.
constexpr std::size_t kCompositeRows = 1;
static_assert(kRowListNames[kCompositeRows] == "composites");
/// Lines taken ahead of the line being written, per worker.
constexpr std::size_t kAheadPerWorker = 1024;
/// Lines a worker takes at once: one lock of the engine per line would cost
/// more than testing it once several workers share the lock.
constexpr std::size_t kTakeAtOnce = 16;
/// The writer asks the sink whether to go on at least this often.
constexpr auto kWriterWake = std::chrono::milliseconds(20);
using Clock = std::chrono::steady_clock;

/// Lines whose single-number run rejects them at the first Fermat base,
/// found without the run. With the Fermat test on and at least two bases,
/// the run of a whole n of 10 to 27 digits goes: the candidate filter never
/// ends a single number (with Base 6 it writes n mod 6 and ";" as the
/// residue text); base 2 comes first, below n: an even n divides by it, and
/// an odd n is rejected unless 2^n mod n (ModPowWords, as the test computes
/// it) is 0 or 2; a rejected single number gets the caption "Composite" and
/// the composite row with that residue text, and the stages after the
/// Fermat test do not run. Each line's run starts from the window as a
/// fresh one has it (ClearResults, an empty Base 6 text), so leaving one
/// out changes no other line's rows: only the window's own clock and
/// throughput table, which nothing of the scan writes, count fewer runs.
///
/// An odd n with a prime factor q for which n - 1 is no multiple of the
/// order of 2 mod q needs no power: 2^n = 2 (mod n) would give 2^(n-1) = 1
/// (mod q). The factors are found by multiplying with q's inverse modulo
/// 2^128 (n is a multiple of q when the product is at most (2^128 - 1) / q).
class FirstBaseRejection {
 public:
  /// The rejection for the options now on the window; none when a line's
  /// run could depend on more than is said above.
  static std::optional<FirstBaseRejection> For(const ui::Form1& form) {
    if (!form.ckFermat.checked()) return std::nullopt;
    // At least two bases: "Auto" or no text takes at least the number's
    // decimal order (9 and more here); a text of plain digits is read as
    // its value, which must be 2 or more. Other texts are left to the run.
    const std::string& bases = form.txBases.text();
    if (bases.size() > 15) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : bases) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (!bases.empty() && value < 2) return std::nullopt;
    return FirstBaseRejection(form.ckBase6.checked());
  }

  /// Whether the run of `text` rejects it at base 2; then `row` holds its
  /// composite row and `n` its value. Texts other than 10 to 27 plain
  /// digits without a leading zero go to the run.
  bool rejects(const std::string& text, platform::Platform& host, platform::Number& n,
               std::string& row) const {
    if (text.size() < 10 || text.size() > 27 || text.front() == '0') return false;
    U128 value = 0;
    for (const char c : text) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if ((value & 1) != 0 && !SmallFactorRejects(value)) {
      const U128 residue = bignum::ModPowWords(2, value, value, host);
      if (residue == 0 || residue == 2) return false;
    }
    n = platform::Number::FromParts(false, value, 0);
    row = text;
    row += "   :   ";
    if (base6_) {
      row += static_cast<char>('0' + static_cast<int>(value % 6));
      row += ';';
    }
    return true;
  }

 private:
  using U128 = unsigned __int128;

  struct SmallPrime {
    U128 inverse;   ///< q^-1 modulo 2^128
    U128 multiple;  ///< (2^128 - 1) / q: the largest product of a multiple
    std::uint32_t order;  ///< of 2 modulo q
  };

  explicit FirstBaseRejection(bool base6) : base6_(base6) {}

  /// Whether a prime factor of the odd n below kSmallPrimeLimit rules out
  /// 2^n = 2 (mod n).
  static bool SmallFactorRejects(U128 n) {
    for (const SmallPrime& p : SmallPrimes()) {
      if (n * p.inverse <= p.multiple && (n - 1) % p.order != 0) return true;
    }
    return false;
  }

  /// The odd primes from 5 to kSmallPrimeLimit (3 never decides: its order
  /// 2 divides n - 1 for every odd n).
  static const std::vector<SmallPrime>& SmallPrimes() {
    static const std::vector<SmallPrime> primes = [] {
      constexpr std::uint32_t kSmallPrimeLimit = 1000;
      std::vector<SmallPrime> list;
      for (std::uint32_t q = 5; q < kSmallPrimeLimit; q += 2) {
        bool prime = true;
        for (std::uint32_t d = 3; d * d <= q; d += 2) prime = prime && q % d != 0;
        if (!prime) continue;
        U128 inverse = q;  // Newton's iteration doubles the correct low bits
        for (int i = 0; i < 7; ++i) inverse *= 2 - U128{q} * inverse;
        std::uint32_t order = 1;
        for (std::uint32_t power = 2; power != 1; power = power * 2 % q) ++order;
        list.push_back({inverse, ~U128{0} / q, order});
      }
      return list;
    }();
    return primes;
  }

  bool base6_;
};

/// The lines of a file descriptor, read in blocks. A read that would wait
/// (a pipe whose writer is slow) waits in steps, so that a stop is seen
/// and the scan can end while no line comes.
class LineReader {
 public:
  enum class Got { Line, End, Stopped, Failed };

  LineReader(int fd, const std::atomic<bool>& stop) : fd_(fd), stop_(stop) {}

  /// The next line, without its "\n"; only its first kLineKept bytes.
  Got next(std::string& line) {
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

  /// The next line can be had without waiting for the input.
  [[nodiscard]] bool buffered() const { return begin_ < end_ || ended_; }

  /// The reason of a Failed read (an errno value).
  [[nodiscard]] int error() const { return error_; }

 private:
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

/// What testing one line came to.
struct Result {
  bool ready = false;
  std::uint64_t line = 0;  ///< its line number (from 1)
  std::string rows;
  RowCounts counts;
  bool failed = false;
  std::string message;  ///< failed: the error as the status box words it
  std::vector<std::string> notes;
};

struct Engine {
  const NumberListPlan& plan;
  std::mutex mutex;
  std::condition_variable handOut;     ///< room to take a line ahead
  std::condition_variable writerWake;  ///< the result being waited for is ready
  std::deque<Result> results;          ///< lines written .. taken - 1
  std::uint64_t written = 0;           ///< entries written (index of results.front())
  std::uint64_t taken = 0;             ///< entries taken
  std::uint64_t linesRead = 0;         ///< input lines read
  bool inputEnded = false;
  /// The input could not be read: the error, for the writer (under mutex).
  std::optional<std::string> readFailure;
  std::atomic<bool> stop{false};
  std::size_t ahead = 0;  ///< entries taken ahead of the one written, at most

  /// One worker reads at a time, under readMutex alone, so that a slow
  /// input holds up neither the writer nor the workers that test.
  std::mutex readMutex;
  LineReader reader;
  std::uint64_t readerLines = 0;  ///< lines the reader has given (under readMutex)

  explicit Engine(const NumberListPlan& p) : plan(p), reader(p.input, stop) {}

  /// An entry taken to test: its index among the entries, its line number
  /// and its text.
  struct Entry {
    std::uint64_t index = 0;
    std::uint64_t line = 0;
    std::string text;
  };

  /// The next entries to test, up to kTakeAtOnce and as many as the window
  /// ahead of the writer leaves room for; none at the end of the input or
  /// when the scan stops.
  void take(std::vector<Entry>& entries) {
    entries.clear();
    std::lock_guard readLock(readMutex);
    std::size_t room = 0;
    {
      std::unique_lock lock(mutex);
      handOut.wait(lock, [&] { return stop.load() || inputEnded || taken < written + ahead; });
      if (stop.load() || inputEnded) return;
      // Only the reader takes entries, so the room can only grow meanwhile.
      room = static_cast<std::size_t>(written + ahead - taken);
    }
    std::string line;
    bool ended = false;
    std::optional<std::string> failure;
    while (entries.size() < std::min(room, kTakeAtOnce)) {
      // More lines only while they are there: a slow input's line is tested
      // as soon as it comes.
      if (!entries.empty() && !reader.buffered()) break;
      const LineReader::Got got = reader.next(line);
      if (got == LineReader::Got::Stopped) return;
      if (got != LineReader::Got::Line) {
        ended = true;
        if (got == LineReader::Got::Failed) failure = std::strerror(reader.error());
        break;
      }
      ++readerLines;
      // As an argument: valid UTF-8, as the window would hold it (ASCII,
      // the usual line, already is).
      std::string text = NumberLineText(line);
      if (!std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; })) {
        text = ArgumentText(text);
      }
      if (!text.empty()) entries.push_back({0, readerLines, std::move(text)});
    }
    {
      std::lock_guard lock(mutex);
      for (Entry& entry : entries) {
        entry.index = taken++;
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
    std::vector<Entry> entries;
    std::vector<Result> tested;
    try {
      while (true) {
        take(entries);
        if (entries.empty()) return;
        if (!window) window = std::make_unique<Window>(*this, entries.front().text);
        tested.clear();
        for (const Entry& entry : entries) {
          tested.push_back(window->test(entry.text, entry.index == 0));
          tested.back().line = entry.line;
          tested.back().ready = true;
        }
        bool wake = false;
        {
          std::lock_guard lock(mutex);
          for (std::size_t i = 0; i < entries.size(); ++i) {
            wake = wake || tested[i].failed;
            results[static_cast<std::size_t>(entries[i].index - written)] = std::move(tested[i]);
          }
          // The writer looks by itself every kWriterWake; waking it for
          // every line would cost more than testing one. A full window of
          // lines, a failure or the lines after the end of the input was
          // seen (the writer waits only for them) are worth a wake.
          wake = wake || taken >= written + ahead || inputEnded;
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
      rejection_ = FirstBaseRejection::For(form_);
      platform::ListBox* lists[] = {&form_.lsPrimes, &form_.lsComp, &form_.lsMissed,
                                    &form_.lsResistant, &form_.lsPseudo};
      for (std::size_t i = 0; i < std::size(lists); ++i) {
        platform::ListBox* list = lists[i];
        list->observer = [this, list, i](platform::Change change) {
          if (change != platform::Change::RowAppended) return;
          onRow(i, list->list(list->listCount() - 1));
          while (list->listCount() > 1) list->removeItem(0);
        };
      }
      form_.lbPrimeCnt.observer = [this](platform::Change change) {
        if (change != platform::Change::Caption) return;
        const std::string& caption = form_.lbPrimeCnt.caption();
        if (caption == "Prime" || caption == "Composite") onRow(kVerdictRows, caption);
      };
    }

    /// One single-number run of `number`; `first`: the first line of the
    /// input, which also shows the messages the options bring up.
    Result test(const std::string& number, bool first) {
      Result result;
      if (!first && rejection_ && rejection_->rejects(number, host_, quickN_, quickRow_)) {
        result.counts.tested = 1;
        current_ = &result;
        addRow(kVerdictRows, quickN_, "Composite");
        addRow(kCompositeRows, quickN_, quickRow_);
        current_ = nullptr;
        return result;
      }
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
      result.counts.tested = form_.state.testedCount - testedBefore;
      const scan::RunEnd end = behaviour_.lastRunEnd().value_or(scan::RunEnd{});
      if (end.isError()) {
        result.failed = true;
        result.message = end.message;
      }
      if (first) result.notes = prepared_;
      result.notes.insert(result.notes.end(), notes_.begin(), notes_.end());
      notes_.clear();
      return result;
    }

   private:
    void onRow(std::size_t list, const std::string& text) { addRow(list, form_.state.curN, text); }

    void addRow(std::size_t list, const Number& n, const std::string& text) {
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
    Result* current_ = nullptr;  ///< the result the rows go to
    bool used_ = false;          ///< a run has been made on it
    /// Lines rejected at the first base without a run, where the options allow.
    std::optional<FirstBaseRejection> rejection_;
    Number quickN_;
    std::string quickRow_;
  };

  void stopAll() {
    stop.store(true);
    handOut.notify_all();
    writerWake.notify_all();
  }
};

}  // namespace

std::string NumberLineText(std::string_view line) {
  line = line.substr(0, line.find('#'));
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
  while (!line.empty() && blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && blank(line.back())) line.remove_suffix(1);
  return std::string(line);
}

Outcome RunNumberList(const NumberListPlan& plan, RowSink& sink) {
  Engine engine(plan);
  const int jobs = std::max(1, plan.jobs);
  engine.ahead = static_cast<std::size_t>(jobs) * kAheadPerWorker;
  if (auto problem = engine.skip(plan.skipLines)) return FailedOutcome(std::move(*problem));
  const std::uint64_t base = engine.linesRead;  // lines done before this run
  sink.reached(Number(base), RowCounts{});

  std::vector<std::thread> workers;
  for (int i = 0; i < jobs; ++i) workers.emplace_back([&engine] { engine.work(); });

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
      engine.writerWake.wait_for(lock, kWriterWake, [&] {
        return allDone() || (frontReady() && (engine.taken >= engine.written + engine.ahead ||
                                              engine.results.front().failed));
      });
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
      if (!result.rows.empty() && !sink.write(result.rows)) {
        end = RowsRefusedOutcome();
        over = true;
        break;
      }
      written += result.counts;
      if (result.failed) {
        end = FailedOutcome("line " + std::to_string(result.line) + ": " + result.message);
        over = true;
        break;
      }
      linesDone = result.line;
      sink.reached(Number(linesDone), written);
    }
    if (over) break;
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
