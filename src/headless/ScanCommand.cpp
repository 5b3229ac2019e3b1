// `corvanictest scan`: the same window and the same run as the desktop, with
// no display. The options are put into the window's controls through the
// setters the user's actions use, so their handlers run; then Test is
// pressed. Rows are collected as the lists receive them and written a whole
// number at a time (RowWriter): at least at every heartbeat of the run
// (100 ms), whenever a block is full, and at every end.
//
// One worker runs the window on this thread, as the desktop does. More
// workers, or a checkpoint, go through the parallel scan of Jobs.h, which
// writes the same bytes. Either scans the stretch of the range that --part,
// --from and the checkpoint leave.

#include "headless/ScanCommand.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "headless/Checkpoint.h"
#include "headless/Cpus.h"
#include "headless/HeadlessPlatform.h"
#include "headless/Jobs.h"
#include "headless/MessageText.h"
#include "headless/NumberList.h"
#include "headless/Progress.h"
#include "headless/RowWriter.h"
#include "headless/RunFiles.h"
#include "headless/ScanOptions.h"
#include "headless/Stretch.h"
#include "platform/NumberText.h"
#include "platform/RunError.h"
#include "scan/RunControl.h"
#include "scan/RunEnd.h"
#include "ui/Form1.h"
#include "window/Behaviour.h"
#include "window/OptionHandlers.h"

namespace headless {

namespace {

constexpr int kExitDone = 0;
constexpr int kExitRunError = 1;
constexpr int kExitUsage = 2;

/// One result list as the command names it, with its row count.
struct ListOutput {
  platform::ListBox* list;
  const char* name;
  /// Its row ends a number: every number ends in lsPrimes or lsComp, after
  /// any row of the other lists.
  bool endsNumber;
  bool written = true;  ///< its rows are printed (--quiet and --lists leave them out)
  std::uint64_t rows = 0;
};

/// The words of a command line, each quoted for a shell where it needs it.
std::string JoinWords(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line += ' ';
    line += ShellQuote(word);
  }
  return line;
}

/// `options` and the range texts; a range text that reads like an option
/// goes after "--".
std::vector<std::string> WithRange(std::vector<std::string> words, const ScanOptions& options) {
  if (options.isSet(ScanOption::Numbers)) return words;  // the numbers come from a file
  if (options.start.starts_with('-') || (options.end && options.end->starts_with('-'))) {
    words.emplace_back("--");
  }
  words.push_back(options.start);
  if (options.end) words.push_back(*options.end);
  return words;
}

/// The command that continues the run at `from`: the same options and range
/// texts, and --from.
std::string ResumeCommand(const std::string& program, const ScanOptions& options,
                          const platform::Number& from) {
  std::vector<std::string> words = {program, "scan"};
  for (std::string& word : WithRange(ResumeArguments(options, from.toText()), options)) {
    words.push_back(std::move(word));
  }
  return JoinWords(words);
}

/// Signals that the tests ask the command to raise at chosen numbers
/// (CORVANIC_SCAN_TEST_SIGNALS="INT@1000,TERM@1005"): each is raised once a
/// row of its number, or of a later one, has been filed, as if it had come
/// from outside at that moment.
struct TestSignal {
  int signal;
  platform::Number at;
};

std::vector<TestSignal> TestSignals(const platform::NumberFormat& format) {
  std::vector<TestSignal> signals;
  const char* plan = std::getenv("CORVANIC_SCAN_TEST_SIGNALS");
  if (plan == nullptr) return signals;
  std::string_view rest = plan;
  while (!rest.empty()) {
    const std::string_view item = rest.substr(0, rest.find(','));
    rest.remove_prefix(std::min(rest.size(), item.size() + 1));
    const std::size_t at = item.find('@');
    if (at == std::string_view::npos) continue;
    const std::string_view name = item.substr(0, at);
    const int signal = name == "INT" ? SIGINT : name == "TERM" ? SIGTERM : name == "HUP" ? SIGHUP : 0;
    if (signal == 0) continue;
    try {
      signals.push_back({signal, platform::ParseNumber(item.substr(at + 1), format)});
    } catch (const platform::RunError&) {
    }
  }
  return signals;
}

using platform::Number;

constexpr std::size_t kRowBlock = std::size_t{1} << 20;

/// What a scan came to: the exit status, the summary, the messages.
struct Outcome {
  int status = kExitDone;
  const char* reason = "completed";  ///< completed, interrupted, error
  std::string error;                 ///< error: the message
  std::optional<Number> resumeFrom;  ///< interrupted: the first number left
  RowCounts counts;                  ///< rows written, numbers tested
  double seconds = 0;
};



/// What the rows of a command depend on, for its checkpoint: everything but
/// the number of workers and where the checkpoint and the summary go.
std::string RowCommand(const ScanOptions& options) {
  return JoinWords(WithRange(RowArguments(options), options));
}

void AppendJsonText(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

/// The --summary file: one JSON object; `command` adds the keys that
/// describe the command (SummaryCommandKeys).
std::string SummaryJson(const Outcome& outcome, const std::string& command) {
  std::string json = "{";
  for (std::size_t i = 0; i < kListNames.size(); ++i) {
    json += "\"" + std::string(kListNames[i]) + "\": " + std::to_string(outcome.counts.rows[i]) +
            ", ";
  }
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", outcome.seconds);
  json += "\"tested\": " + std::to_string(outcome.counts.tested) + ", \"elapsed_seconds\": " +
          seconds + ", " + command + ", \"exit_reason\": \"" + outcome.reason +
          "\", \"exit_status\": " + std::to_string(outcome.status);
  if (!outcome.error.empty()) {
    json += ", \"error\": ";
    AppendJsonText(json, outcome.error);
  }
  if (outcome.resumeFrom) {
    json += ", \"resume_from\": ";
    AppendJsonText(json, outcome.resumeFrom->toText());
  }
  return json + "}\n";
}

/// The counts line on stderr.
void PrintCounts(const Outcome& outcome) {
  const RowCounts& c = outcome.counts;
  std::fprintf(stderr,
               "%" PRIu64 " numbers tested; rows: %" PRIu64 " primes, %" PRIu64
               " composites, %" PRIu64 " ignored, %" PRIu64 " resistant, %" PRIu64
               " pseudoprimes; %.3f s, %.0f numbers/s\n",
               c.tested, c.rows[0], c.rows[1], c.rows[2], c.rows[3], c.rows[4], outcome.seconds,
               outcome.seconds > 0 ? static_cast<double>(c.tested) / outcome.seconds : 0.0);
}

/// What the run scans and where it starts.
struct Plan {
  std::optional<Range> range;  ///< none: the run reports the range's problem
  Number first, last;          ///< the numbers whose rows are written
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

/// The scan on this thread, on the window of the one-run host: the engine
/// of --jobs=1.
Outcome RunOneWorker(const std::string& program, const ScanOptions& options, const Plan& plan,
                     RowWriter& out, const std::function<double()>& elapsed) {
  const bool quiet = options.isSet(ScanOption::Quiet);
  HeadlessPlatform host;
  ui::Form1 form(host);
  host.attach(form);
  const window::Behaviour behaviour(form);
  form.rowTextBudget().setLimit(0);  // rows are printed as filed: keep only each list's newest
  ApplyOptions(form, options);
  if (plan.range) {
    form.state.fromN = plan.replay ? std::nullopt : std::optional<Number>(plan.first);
    form.state.toN = plan.last;
  }
  const Number& last = plan.range ? plan.last : form.state.endN;
  std::vector<TestSignal> testSignals = TestSignals(host.numberFormat());

  std::vector<ListOutput> lists = {{&form.lsPrimes, kListNames[0], true},
                                   {&form.lsComp, kListNames[1], true},
                                   {&form.lsMissed, kListNames[2], false},
                                   {&form.lsResistant, kListNames[3], false},
                                   {&form.lsPseudo, kListNames[4], false}};
  const RowLists written = ListsOption(options);
  const RowFormat format = FormatOption(options);
  for (std::size_t i = 0; i < lists.size(); ++i) lists[i].written = !quiet && written[i];
  // The numbers replayed before the stretch file no rows.
  bool writing = !plan.replay;
  std::uint64_t testedBefore = form.state.testedCount;
  auto inStretch = [&] {
    if (writing) return true;
    if (form.state.curN < plan.first) return false;
    writing = true;
    testedBefore = form.state.testedCount - (form.state.curN >= Number(2) ? 1 : 0);
    return true;
  };
  // The last number whose rows are all filed, for a stop at once, and the
  // boundary after it, for a cut of the output at a stop.
  std::optional<Number> lastFinished;
  RowMark finished{out.length(), plan.first, {}};
  if (plan.range) out.startAt(finished);
  out.markFinished = [&] {
    if (lastFinished) finished.next = *lastFinished + 1;
    return finished;
  };
  out.stopRequested = [] { return HeadlessPlatform::FirstSignal() != 0; };
  for (ListOutput& entry : lists) {
    entry.list->observer = [&, &entry = entry](platform::Change change) {
      if (change != platform::Change::RowAppended || !inStretch()) return;
      ++entry.rows;
      if (entry.written) {
        out.row(format, entry.name, form.state.curN, entry.list->list(entry.list->listCount() - 1));
      }
      if (entry.endsNumber) {
        lastFinished = form.state.curN;
        finished.length = out.length();
        for (std::size_t i = 0; i < finished.counts.rows.size(); ++i) {
          finished.counts.rows[i] = lists[i].rows;
        }
        finished.counts.tested = form.state.testedCount - testedBefore;
        out.finishNumber();
      }
      while (!testSignals.empty() && form.state.curN >= testSignals.front().at) {
        std::raise(testSignals.front().signal);
        testSignals.erase(testSignals.begin());
      }
    };
  }
  if (!quiet && written[kVerdictRows]) {
    form.lbPrimeCnt.observer = [&out, &form, format](platform::Change change) {
      if (change != platform::Change::Caption) return;
      const std::string& caption = form.lbPrimeCnt.caption();
      if (caption == "Prime" || caption == "Composite") {
        out.row(format, kRowListNames[kVerdictRows], form.state.curN, caption);
      }
    };
  }

  Progress progress(out, plan.range ? std::optional<Number>(plan.first) : std::nullopt,
                    plan.range ? std::optional<Number>(plan.last) : std::nullopt);
  host.onHeartbeat = [&] {
    out.flushFinished();
    progress.show(form.state.curN, form.state.testedCount - testedBefore, elapsed());
  };
  host.onStopAtOnce = [&](int signal) {
    out.flushFinished();
    progress.clear();
    const Number from = out.cut()           ? out.cut()->next
                        : lastFinished ? *lastFinished + 1
                                       : form.state.startN;
    if (from > last) {
      std::fputs("Interrupted after the last number; nothing is left to scan.\n", stderr);
    } else {
      std::fprintf(stderr, "Stopped at once; %s was not finished. To continue:\n  %s\n",
                   from.toText().c_str(), ResumeCommand(program, options, from).c_str());
    }
    std::fflush(stderr);
    std::_Exit(128 + signal);
  };
  host.onEnd = [&] { out.flushAll(); };

  HeadlessPlatform::CatchSignals();
  form.Command1.click();
  HeadlessPlatform::StopHeartbeat();
  // A stopped run ends at a number boundary: a number given up on a standing
  // stop is tested again from its start by the resumed run.
  const scan::RunEnd end = behaviour.lastRunEnd().value_or(scan::RunEnd{});
  if (end.isStopped()) {
    out.flushFinished();
  } else {
    out.flushAll();
  }
  progress.clear();

  Outcome outcome;
  for (std::size_t i = 0; i < kListNames.size(); ++i) outcome.counts.rows[i] = lists[i].rows;
  outcome.counts.tested = writing ? form.state.testedCount - testedBefore : 0;
  // Only a signal stops a run here; its number makes the exit status.
  const int signal = HeadlessPlatform::FirstSignal() != 0 ? HeadlessPlatform::FirstSignal() : SIGINT;
  outcome.status = ExitStatus(end, signal);
  if (out.cut()) {
    // A stop cut the output short of the run's end: the run goes on there.
    outcome.status = 128 + signal;
    outcome.reason = "interrupted";
    outcome.resumeFrom = out.cut()->next;
    outcome.counts = out.cut()->counts;
  } else if (end.isError()) {
    outcome.reason = "error";
    outcome.error = end.message;
  } else if (end.isStopped()) {
    outcome.reason = "interrupted";
    outcome.resumeFrom = end.resumeN;
  }
  return outcome;
}

/// The rows of the parallel scan go to the output; every second at a number
/// boundary, and at the end, the checkpoint follows them.
class CommandSink final : public RowSink {
 public:
  CommandSink(RowWriter& out, Progress& progress, const std::function<double()>& elapsed)
      : out_(out), progress_(progress), elapsed_(elapsed) {
    out_.markFinished = [this] { return RowMark{lengthAtNext_, next_, counts_}; };
    out_.stopRequested = [] { return HeadlessPlatform::FirstSignal() != 0; };
  }

  std::string checkpointPath;
  CheckpointData base;  ///< what the checkpoint held when the run began

  /// The CRC-32 of the bytes the output holds before this run's rows.
  void startRows(std::uint32_t crc) { crc_ = crc; }

  bool write(std::string_view rows) override {
    out_.finishedRows(rows);
    if (!checkpointPath.empty()) crc_ = Crc32(rows, crc_);
    return true;
  }

  void reached(const Number& next, const RowCounts& counts) override {
    if (out_.cut()) return;  // the run ends where the output was cut
    next_ = next;
    counts_ = counts;
    lengthAtNext_ = out_.length();
    crcAtNext_ = crc_;
    if (!haveNext_) out_.startAt(RowMark{lengthAtNext_, next_, counts_});
    haveNext_ = true;
    out_.finishNumber();  // a full block goes out, this boundary marked
    if (!checkpointPath.empty() && Clock::now() - lastCheckpoint_ >= every_) {
      checkpoint();
    }
  }

  bool keepGoing() override {
    const auto now = Clock::now();
    if (now - lastFlush_ >= std::chrono::milliseconds(100)) {
      lastFlush_ = now;
      out_.flushFinished();
      if (haveNext_) progress_.show(next_, counts_.tested, elapsed_());
    }
    return HeadlessPlatform::FirstSignal() == 0;
  }

  /// Replaces the checkpoint with the last number boundary reached; the
  /// rows file is made durable first, so that its length holds those rows.
  void checkpoint() {
    lastCheckpoint_ = Clock::now();
    if (checkpointPath.empty() || !haveNext_) return;
    out_.sync();
    // A cut at a stop is where the rows end.
    const RowMark at = out_.cut() ? *out_.cut() : RowMark{lengthAtNext_, next_, counts_};
    CheckpointData data = base;
    data.next = at.next.toText();
    data.length = at.length;
    data.crc = crcAtNext_;
    data.counts += at.counts;
    // Rows cut at a stop end before the last boundary reached: the CRC-32
    // of the bytes up to the cut is read back from the file.
    if (at.length != lengthAtNext_) {
      if (const auto failure = Crc32OfFile(out_.fd(), at.length, data.crc)) {
        FailCheckpoint(*failure);
      }
    }
    // pseudoCount grows with every report; a report whose line could not be
    // made files no row, which the rows do not show (it does not happen
    // with numbers the scan produces).
    data.pseudoCount = static_cast<std::int32_t>(base.pseudoCount + at.counts.rows[kPseudoList]);
    data.elapsed = base.elapsed + elapsed_();
    if (const auto failure = WriteCheckpoint(checkpointPath, data)) FailCheckpoint(*failure);
  }

 private:
  [[noreturn]] void FailCheckpoint(const std::string& failure) {
    progress_.clear();
    std::fprintf(stderr, "Error: cannot write the checkpoint: %s\n", Escaped(failure).c_str());
    std::fflush(stderr);
    std::_Exit(kExitRunError);
  }

  using Clock = std::chrono::steady_clock;
  /// A second between checkpoints; the tests ask for less with
  /// CORVANIC_CHECKPOINT_EVERY_MS, so that a kill at a random moment falls
  /// after several checkpoints however fast the machine scans.
  static std::chrono::milliseconds CheckpointEvery() {
    const char* text = std::getenv("CORVANIC_CHECKPOINT_EVERY_MS");
    const long ms = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    return std::chrono::milliseconds(ms > 0 && ms < 1000 ? ms : 1000);
  }
  const std::chrono::milliseconds every_ = CheckpointEvery();

  RowWriter& out_;
  Progress& progress_;
  const std::function<double()>& elapsed_;
  Number next_;
  RowCounts counts_;
  std::uint64_t lengthAtNext_ = 0;  ///< bytes of the output that hold the rows before next_
  std::uint32_t crc_ = 0;           ///< CRC-32 of every byte of the output
  std::uint32_t crcAtNext_ = 0;     ///< CRC-32 of its first lengthAtNext_ bytes
  bool haveNext_ = false;
  Clock::time_point lastCheckpoint_ = Clock::now();
  Clock::time_point lastFlush_ = Clock::now();
};

/// The parallel scan, also on one worker when a checkpoint is kept.
Outcome RunWorkers(const ScanOptions& options, const Plan& plan, RowWriter& out,
                   const std::function<double()>& elapsed) {
  Progress progress(out, plan.first, plan.last);
  CommandSink sink(out, progress, elapsed);
  if (options.isSet(ScanOption::Checkpoint)) sink.checkpointPath = *options.value(ScanOption::Checkpoint);
  if (plan.resumed) {
    sink.base = *plan.resumed;
  } else {
    sink.base.start = out.length();
  }
  sink.base.command = RowCommand(options);
  sink.startRows(plan.rowsCrc);
  sink.reached(plan.first, RowCounts{});
  // A new checkpoint is there before the first row: a run killed before
  // its next one goes on from the start of its rows instead of after them.
  if (!plan.resumed) sink.checkpoint();

  JobsPlan jobs;
  jobs.prepare = [&options](ui::Form1& form) { ApplyOptions(form, options); };
  jobs.first = plan.first;
  jobs.last = plan.last;
  jobs.jobs = plan.jobs;
  jobs.quiet = options.isSet(ScanOption::Quiet);
  jobs.lists = ListsOption(options);
  jobs.format = FormatOption(options);
  // Values carried between numbers need one window for the whole stretch,
  // started at the range's first number.
  if (plan.carries) jobs.replayFrom = plan.range->startN;
  if (plan.resumed) jobs.pseudoCountBefore = plan.resumed->pseudoCount;

  HeadlessPlatform::CatchSignals();
  const JobsEnd end = RunJobs(jobs, sink);
  HeadlessPlatform::StopHeartbeat();
  out.flushAll();
  progress.clear();
  // Every end leaves a checkpoint of where the run stands.
  sink.checkpoint();

  Outcome outcome;
  outcome.counts = end.counts;
  if (end.kind == JobsEndKind::Failed) {
    outcome.status = kExitRunError;
    outcome.reason = "error";
    outcome.error = end.message;
  } else if (end.kind == JobsEndKind::Interrupted) {
    outcome.status = 128 + HeadlessPlatform::FirstSignal();
    outcome.reason = "interrupted";
    outcome.resumeFrom = end.resumeN;
  }
  if (const auto& cut = out.cut()) {
    // A stop cut the output short of where the scan ended: the run goes on
    // at the cut.
    outcome = Outcome{};
    outcome.status = 128 + HeadlessPlatform::FirstSignal();
    outcome.reason = "interrupted";
    outcome.resumeFrom = cut->next;
    outcome.counts = cut->counts;
  }
  return outcome;
}

/// Whether one worker without a checkpoint runs as the parallel scan with
/// one worker, which the batch engine serves: where it takes the options
/// and covers the stretch. The one-run window on this thread serves the
/// rest, and the tests' signals at chosen numbers, which it raises.
bool OneWorkerTakesBatch(const ScanOptions& options, const Plan& plan) {
  if (!plan.range || plan.carries || std::getenv("CORVANIC_SCAN_TEST_SIGNALS") != nullptr) {
    return false;
  }
  JobsPlan jobs;
  jobs.prepare = [&options](ui::Form1& form) { ApplyOptions(form, options); };
  jobs.first = plan.first;
  jobs.last = plan.last;
  jobs.lists = ListsOption(options);
  jobs.format = FormatOption(options);
  return BatchEngineCovers(jobs);
}

/// The scan of --numbers: every line a single-number run, on plan.jobs
/// workers; the checkpoint records the input lines done.
Outcome RunNumbers(const ScanOptions& options, const Plan& plan, RowWriter& out,
                   const std::function<double()>& elapsed) {
  Progress progress(out, std::nullopt, std::nullopt);
  progress.label = "line ";
  CommandSink sink(out, progress, elapsed);
  // The marks of a list count input lines, not the numbers the rows name,
  // so the output is never cut at a stop: every row of the lines done is
  // written.
  out.markFinished = nullptr;
  if (options.isSet(ScanOption::Checkpoint)) sink.checkpointPath = *options.value(ScanOption::Checkpoint);
  if (plan.resumed) {
    sink.base = *plan.resumed;
  } else {
    sink.base.start = out.length();
  }
  sink.base.command = RowCommand(options);
  sink.startRows(plan.rowsCrc);
  // A new checkpoint is there before the first row, as for a range: a run
  // killed before its next one goes on from the first line.
  if (!plan.resumed) {
    sink.reached(Number(0), RowCounts{});
    sink.checkpoint();
  }

  NumberListPlan list;
  list.input = *plan.numbers;
  list.skipLines = plan.numbersDone;
  list.jobs = plan.jobs;
  list.prepare = [&options](ui::Form1& form, const std::string& number) {
    ScanOptions single = options;
    single.start = number;
    single.end.reset();
    ApplyOptions(form, single);
  };
  list.quiet = options.isSet(ScanOption::Quiet);
  list.lists = ListsOption(options);
  list.format = FormatOption(options);

  HeadlessPlatform::CatchSignals();
  const JobsEnd end = RunNumberList(list, sink);
  HeadlessPlatform::StopHeartbeat();
  out.flushAll();
  progress.clear();
  sink.checkpoint();

  Outcome outcome;
  outcome.counts = end.counts;
  if (end.kind == JobsEndKind::Failed) {
    outcome.status = kExitRunError;
    outcome.reason = "error";
    outcome.error = end.message;
  } else if (end.kind == JobsEndKind::Interrupted) {
    outcome.status = 128 + HeadlessPlatform::FirstSignal();
    outcome.reason = "interrupted";
    outcome.resumeFrom = end.resumeN;
  }
  return outcome;
}

/// The rows of every number end with its primes or composites row when
/// both lists are written: the last row before a resume point can then be
/// checked.
bool WritesFinishingRows(const ScanOptions& options) {
  const RowLists lists = ListsOption(options);
  return !options.isSet(ScanOption::Quiet) && lists[kPrimeList] && lists[kCompositeList];
}

/// The checkpoint does not belong to this command: its words differ.
std::optional<std::string> OtherCommand(const ScanOptions& options, const std::string& path,
                                        const CheckpointData& data) {
  if (data.command == RowCommand(options)) return std::nullopt;
  return "the checkpoint " + Quote(path) + " belongs to another command:\n  " +
         Escaped(data.command) + "\nDelete it to start afresh, or run that command.";
}

/// The rows file holds the checkpoint's length, and its first `length`
/// bytes are the rows it records (CheckRecordedRows).
std::optional<std::string> CheckRecordedOutput(const ScanOptions& options, const CheckpointData& data,
                                               const RowsFile& rows, bool rowsBefore,
                                               const std::function<bool(std::string_view)>& endsRows,
                                               const std::string& lastRow) {
  const std::string& path = *options.value(ScanOption::Checkpoint);
  const std::string& output = *options.value(ScanOption::Output);
  if (rows.size() < data.length) {
    return Quote(output) + " holds fewer bytes than the checkpoint " + Quote(path) + " records.";
  }
  if (const auto why = CheckRecordedRows(rows.fd(), data, rowsBefore, endsRows, lastRow)) {
    return Quote(output) + " does not hold the rows the checkpoint " + Quote(path) + " records: " +
           *why + ". Delete both to start afresh.";
  }
  return std::nullopt;
}

/// Whether the checkpoint's resume point and the rows file fit each other:
/// `next` is a number of the stretch that starts at `first`, and the file
/// holds, unchanged, the rows the checkpoint records.
std::optional<std::string> CheckResumePoint(const ScanOptions& options, const Plan& plan,
                                            const Number& first, const RowsFile& rows) {
  const CheckpointData& data = *plan.resumed;
  const std::string& path = *options.value(ScanOption::Checkpoint);
  const std::string damaged =
      "the checkpoint " + Quote(path) + " is not a checkpoint of this program, or is damaged";
  Number next;
  try {
    next = platform::ParseNumber(data.next, platform::NumberFormat{});
  } catch (const platform::RunError&) {
    return damaged + " ('next' is not a number)";
  }
  // A number of the stretch, or the one after its last: the numbers step by
  // one from the range's first.
  const Number& startN = plan.range->startN;
  const bool onStep = next <= startN ? next == startN : startN - platform::Floor(startN - next) == next;
  if (!plan.empty && (next.toText() != data.next || !onStep || next < first || next > plan.last + 1)) {
    return damaged + " ('next' " + Quote(data.next) + " is no number from " + first.toText() +
           " to " + (plan.last + 1).toText() + ")";
  }
  // Every number scanned ends with a primes or composites row, when those
  // are written.
  const bool finishing = WritesFinishingRows(options);
  if (data.length == data.start && next > first && finishing) {
    return damaged + " (no rows recorded before " + data.next + ")";
  }
  std::function<bool(std::string_view)> endsRows;
  std::string lastRow;
  if (finishing && next > first) {
    lastRow = (next - 1).toText();
    endsRows = [format = FormatOption(options), lastRow](std::string_view line) {
      return FinishesNumber(line, format, lastRow);
    };
    lastRow = "the row of " + lastRow;
  }
  return CheckRecordedOutput(options, data, rows, next > first, endsRows, lastRow);
}

/// The plan of --numbers: the files checked, the input and the rows file
/// opened, the workers, any checkpoint. The checkpoint's `next` is the
/// count of input lines whose rows are all written, in the digits it was
/// written with; the run passes over that many lines (an input with fewer
/// is refused then, before any row is written).
std::optional<std::string> MakeNumbersPlan(const ScanOptions& options, Plan& plan, RowsFile& rows) {
  plan.jobs = JobsOption(options);
  if (plan.jobs == 0) plan.jobs = AvailableCpus();
  const std::string& path = *options.value(ScanOption::Numbers);
  const auto& output = options.value(ScanOption::Output);
  const auto& checkpoint = options.value(ScanOption::Checkpoint);
  // The input is one of the run's files: rows, a checkpoint or a summary
  // written over it would lose it.
  if (auto problem =
          CheckRunPaths({output, checkpoint, options.value(ScanOption::Summary), path})) {
    return problem;
  }
  if (path == "-") {
    plan.numbers = std::make_shared<const int>(STDIN_FILENO);
  } else {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "cannot read the numbers " + Quote(path) + ": " + std::strerror(errno);
    plan.numbers = std::shared_ptr<const int>(new int(fd), [](const int* f) {
      ::close(*f);
      delete f;
    });
  }
  if (output) {
    if (auto problem = rows.open(*output, checkpoint.has_value(), checkpoint.has_value())) {
      return problem;
    }
  }
  if (!checkpoint) return std::nullopt;
  RemoveLeftReplacements(*checkpoint);
  std::string problem;
  plan.resumed = ReadCheckpoint(*checkpoint, problem);
  if (!problem.empty()) return problem;
  if (!plan.resumed) return std::nullopt;
  const CheckpointData& data = *plan.resumed;
  if (auto other = OtherCommand(options, *checkpoint, data)) return other;
  const std::string& next = data.next;
  const bool count = !next.empty() && next.size() <= 19 &&
                     next.find_first_not_of("0123456789") == std::string::npos &&
                     std::to_string(std::stoull(next)) == next;
  if (!count) {
    return "the checkpoint " + Quote(*checkpoint) +
           " is not a checkpoint of this program, or is damaged ('next' " + Quote(next) +
           " is no count of input lines)";
  }
  plan.numbersDone = std::stoull(next);
  // A line done ends with its number's primes or composites row when those
  // are written, and no line done has no row.
  std::function<bool(std::string_view)> endsRows;
  if (WritesFinishingRows(options)) {
    endsRows = [format = FormatOption(options)](std::string_view line) {
      return FinishesNumber(line, format, std::nullopt);
    };
  }
  return CheckRecordedOutput(options, data, rows, plan.numbersDone > 0, endsRows,
                             "a primes or composites row");
}

/// Reads the stretch to scan, the number of workers and any checkpoint,
/// and opens the rows file. Returns the problem when the command cannot run
/// as given.
std::optional<std::string> MakePlan(const std::string& program, const ScanOptions& options,
                                    Plan& plan, RowsFile& rows) {
  if (options.isSet(ScanOption::Numbers)) return MakeNumbersPlan(options, plan, rows);
  plan.jobs = JobsOption(options);
  if (plan.jobs == 0) plan.jobs = AvailableCpus();
  // The range and the Root window as the window reads them, its handlers
  // included.
  RootOptions root;
  {
    HeadlessPlatform host;
    host.quietMessages = true;  // the run's forms say what the options bring up
    ui::Form1 probe(host);
    const window::Behaviour behaviour(probe);
    ApplyOptions(probe, options);
    plan.range = ReadRange(probe.txStart.text(), probe.txEnd.text());
    root.on = probe.ckCube.checked();
    root.exp = probe.txExp.text();
    root.window = probe.txCubeRoot.text();
  }
  // The files are checked before any of them is opened: files that meet
  // or cannot be written refuse the run with nothing touched.
  const auto& output = options.value(ScanOption::Output);
  if (auto problem = CheckRunPaths({output, options.value(ScanOption::Checkpoint),
                                    options.value(ScanOption::Summary), std::nullopt})) {
    return problem;
  }
  if (!plan.range) {
    plan.jobs = 1;  // the run reports the range's problem, and writes no row
    if (output) return rows.open(*output, true, false);
    return std::nullopt;
  }
  const Range& range = *plan.range;
  plan.first = range.startN;
  plan.last = range.endN;
  if (const auto [k, n] = PartOption(options); n != 0) {
    if (const auto part = PartOf(range, k, n)) {
      plan.first = part->first;
      plan.last = part->last;
    } else {
      plan.empty = true;
    }
  }
  // --from and a checkpoint move the start on, to a number of the range.
  auto startAt = [&](const std::string& text, const std::string& what) -> std::optional<std::string> {
    Number from;
    try {
      from = platform::ParseNumber(text, platform::NumberFormat{});
    } catch (const platform::RunError&) {
      return what + " " + Quote(text) + " is not a number.";
    }
    from = scan::FirstNumberFrom(range.startN, from);
    if (from > plan.last) plan.empty = true;
    if (from > plan.first) plan.first = from;
    return std::nullopt;
  };
  if (const auto& from = options.value(ScanOption::From)) {
    if (auto problem = startAt(*from, "--from")) return problem;
  }
  // The rows file is held from here to the end of the run; its bytes are
  // read back for a checkpoint.
  const auto& checkpoint = options.value(ScanOption::Checkpoint);
  if (output) {
    if (auto problem =
            rows.open(*output, checkpoint || options.isSet(ScanOption::From), checkpoint.has_value())) {
      return problem;
    }
  }
  if (checkpoint) {
    RemoveLeftReplacements(*checkpoint);
    std::string problem;
    plan.resumed = ReadCheckpoint(*checkpoint, problem);
    if (!problem.empty()) return problem;
    if (plan.resumed) {
      if (auto other = OtherCommand(options, *checkpoint, *plan.resumed)) return other;
      if (auto bad = CheckResumePoint(options, plan, plan.first, rows)) return bad;
      if (auto bad = startAt(plan.resumed->next, "The checkpoint's resume point")) return bad;
    }
  }

  // A Root window that carries values from number to number: one worker,
  // and a stretch that starts inside the range first replays the numbers
  // before it.
  if (const auto reason = RootCarriesState(root, range)) {
    if (plan.jobs > 1) {
      std::fprintf(stderr, "%s scan: one worker: %s, so each number needs the one before it.\n",
                   Escaped(program).c_str(), reason->c_str());
    }
    plan.jobs = 1;
    plan.carries = true;
    if (!plan.empty && plan.first > range.startN) {
      plan.replay = true;
      std::fprintf(stderr, "%s scan: replaying the numbers from %s on without rows first.\n",
                   Escaped(program).c_str(), range.startN.toText().c_str());
    }
  }
  return std::nullopt;
}

}  // namespace

int ExitStatus(const scan::RunEnd& end, int stopSignal) {
  if (end.isError()) return kExitRunError;
  if (end.isStopped()) return 128 + stopSignal;
  return kExitDone;
}

int PrintText(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "Error: cannot write to stdout: %s\n", std::strerror(errno));
    return kExitRunError;
  }
  return kExitDone;
}

std::string VersionLine() { return std::string("corvanictest ") + CORVANIC_VERSION; }

int RunScanCommand(int argc, char** argv) {
  // Before anything else: a signal from now on stops the run with a resume
  // line, whatever the command is doing when it comes.
  HeadlessPlatform::InstallStopHandlers();
  // The program as invoked: quoted for the shell in the resume line, so that
  // it runs whatever bytes its path holds.
  const std::string program = argc > 0 ? argv[0] : "corvanictest";
  std::vector<std::string> args;
  for (int i = 2; i < argc; ++i) args.emplace_back(argv[i]);

  ScanOptions options;
  if (const auto problem = ParseScanOptions(args, options)) {
    std::fprintf(stderr, "%s scan: %s\nTry '%s scan --help' for more information.\n",
                 Escaped(program).c_str(), Escaped(*problem).c_str(), Escaped(program).c_str());
    return kExitUsage;
  }
  if (options.action == ScanAction::Help) {
    return PrintText(ScanUsage(program));
  }
  if (options.action == ScanAction::Version) {
    return PrintText(VersionLine() + "\n");
  }
  if (options.isSet(ScanOption::Certify) && window::TooLongToCertify(options.end.value_or(""))) {
    std::fprintf(stderr, "%s scan: %s\n", Escaped(program).c_str(),
                 std::string(window::kCertifyLimitHint).c_str());
    return kExitUsage;
  }

  Plan plan;
  RowsFile rows;  // open, and locked, to the end
  if (const auto problem = MakePlan(program, options, plan, rows)) {
    rows.discard();
    std::fprintf(stderr, "%s scan: %s\n", Escaped(program).c_str(), Escaped(*problem).c_str());
    return kExitUsage;
  }

  // The rows file: a run that goes on from a checkpoint keeps the rows it
  // recorded and drops any after them; one that goes on from --from keeps
  // what the file holds; any other starts it empty.
  int fd = STDOUT_FILENO;
  std::uint64_t base = 0;
  const auto& output = options.value(ScanOption::Output);
  const std::string checkpointPath = options.value(ScanOption::Checkpoint).value_or("");
  if (output) {
    fd = rows.fd();
    auto cannotTruncate = [&] {
      std::fprintf(stderr, "%s scan: cannot truncate %s: %s\n", Escaped(program).c_str(),
                   Quote(*output).c_str(), std::strerror(errno));
      return kExitUsage;
    };
    if (plan.resumed) {
      if (ftruncate(fd, static_cast<off_t>(plan.resumed->length)) != 0) return cannotTruncate();
      base = plan.resumed->length;
      plan.rowsCrc = plan.resumed->crc;
    } else if (options.isSet(ScanOption::From) || !plan.runs()) {
      base = rows.size();
    } else if (rows.regular() && ftruncate(fd, 0) != 0) {
      return cannotTruncate();
    }
    if (plan.runs() && !checkpointPath.empty() && !plan.resumed) {
      if (const auto problem = Crc32OfFile(fd, base, plan.rowsCrc)) {
        std::fprintf(stderr, "%s scan: %s: %s\n", Escaped(program).c_str(), Quote(*output).c_str(),
                     Escaped(*problem).c_str());
        return kExitUsage;
      }
    }
  }

  const auto began = std::chrono::steady_clock::now();
  const std::function<double()> elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  };
  Outcome outcome;
  {
    RowWriter out(fd, kRowBlock, base);
    if (plan.empty) {
      // Nothing to scan.
    } else if (plan.numbers) {
      outcome = RunNumbers(options, plan, out, elapsed);
    } else if (plan.jobs == 1 && (checkpointPath.empty() || !plan.range) &&
               !OneWorkerTakesBatch(options, plan)) {
      // A range that cannot be read ends the run before its first number,
      // and leaves the checkpoint (of the command as meant) alone.
      outcome = RunOneWorker(program, options, plan, out, elapsed);
    } else {
      outcome = RunWorkers(options, plan, out, elapsed);
    }
    out.flushAll();
  }
  outcome.seconds = elapsed();
  if (plan.resumed) {
    outcome.counts += plan.resumed->counts;
    outcome.seconds += plan.resumed->elapsed;
  }
  if (const auto& summary = options.value(ScanOption::Summary)) {
    const std::string json = SummaryJson(outcome, SummaryCommandKeys(options, plan.jobs));
    if (const auto problem = ReplaceFile(*summary, json)) {
      std::fprintf(stderr, "Error: cannot write the summary: %s\n", Escaped(*problem).c_str());
      if (outcome.status == kExitDone) outcome.status = kExitRunError;
    }
  }

  if (outcome.status == kExitRunError) {
    if (!outcome.error.empty()) std::fprintf(stderr, "Error: %s\n", Escaped(outcome.error).c_str());
    return kExitRunError;
  }
  if (outcome.status != kExitDone) {
    // On a terminal an interrupted run says what it did too.
    if (isatty(STDERR_FILENO) != 0) PrintCounts(outcome);
    if (plan.numbers && checkpointPath.empty()) {
      std::fprintf(stderr,
                   "Interrupted after line %s of %s: the lines after it were not tested "
                   "(with --output and --checkpoint the same command goes on).\n",
                   outcome.resumeFrom ? outcome.resumeFrom->toText().c_str() : "0",
                   Quote(*options.value(ScanOption::Numbers)).c_str());
    } else if (!plan.numbers && (!outcome.resumeFrom || *outcome.resumeFrom > plan.last)) {
      std::fputs("Interrupted after the last number; nothing is left to scan.\n", stderr);
    } else if (!checkpointPath.empty()) {
      // The same words, --from as given (the checkpoint must match them).
      const std::string from = options.value(ScanOption::From).value_or("");
      std::vector<std::string> words = {program, "scan"};
      for (std::string& word : WithRange(ResumeArguments(options, from), options)) {
        if (word != "--from=") words.push_back(std::move(word));
      }
      std::fprintf(stderr, "Interrupted. To continue, run the same command again:\n  %s\n",
                   JoinWords(words).c_str());
    } else {
      std::fprintf(stderr, "Interrupted. To continue:\n  %s\n",
                   ResumeCommand(program, options, *outcome.resumeFrom).c_str());
    }
    return outcome.status;
  }

  PrintCounts(outcome);
  return kExitDone;
}

}  // namespace headless
