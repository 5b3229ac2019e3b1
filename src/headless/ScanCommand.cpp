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
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "headless/Checkpoint.h"
#include "headless/HeadlessPlatform.h"
#include "headless/Jobs.h"
#include "headless/MessageText.h"
#include "headless/RowWriter.h"
#include "headless/ScanOptions.h"
#include "headless/Stretch.h"
#include "platform/NumberText.h"
#include "platform/RunError.h"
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

/// A user's text in a message, quoted, its invisible characters spelled out.
std::string Quote(std::string_view text) { return "'" + Escaped(text) + "'"; }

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

/// The --summary file: one JSON object.
std::string SummaryJson(const Outcome& outcome) {
  std::string json = "{";
  for (std::size_t i = 0; i < kListNames.size(); ++i) {
    json += "\"" + std::string(kListNames[i]) + "\": " + std::to_string(outcome.counts.rows[i]) +
            ", ";
  }
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", outcome.seconds);
  json += "\"tested\": " + std::to_string(outcome.counts.tested) + ", \"elapsed_seconds\": " +
          seconds + ", \"exit_reason\": \"" + outcome.reason +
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

/// The progress line on a terminal.
class Progress {
 public:
  explicit Progress(RowWriter& out)
      : enabled_(isatty(STDERR_FILENO) != 0), shared_(enabled_ && isatty(STDOUT_FILENO) != 0) {
    out.beforeWrite = [this] {
      if (shared_) clear();
    };
  }
  ~Progress() { clear(); }
  void show(const Number& at, std::uint64_t tested, double seconds) {
    if (!enabled_) return;
    std::fprintf(stderr, "\r%s  tested %" PRIu64 "  %.0f/s\x1b[K", at.toText().c_str(), tested,
                 seconds > 0 ? static_cast<double>(tested) / seconds : 0.0);
    shown_ = true;
  }
  void clear() {
    if (shown_) std::fputs("\r\x1b[K", stderr);
    shown_ = false;
  }

 private:
  bool enabled_;
  bool shared_;
  bool shown_ = false;
};

/// What the run scans and where it starts.
struct Plan {
  std::optional<Range> range;  ///< none: the run reports the range's problem
  Number first, last;          ///< the numbers whose rows are written
  bool empty = false;          ///< the stretch holds no number
  bool carries = false;        ///< a window carries values between numbers: one window for all
  bool replay = false;         ///< the numbers from startN to first - 1 run without rows
  int jobs = 1;
  std::optional<CheckpointData> resumed;  ///< the checkpoint the run goes on from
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
  // The last number whose rows are all filed, for a stop at once.
  std::optional<Number> lastFinished;
  for (ListOutput& entry : lists) {
    entry.list->observer = [&, &entry = entry](platform::Change change) {
      if (change != platform::Change::RowAppended || !inStretch()) return;
      ++entry.rows;
      if (!quiet) out.row(entry.name, entry.list->list(entry.list->listCount() - 1));
      if (entry.endsNumber) {
        out.finishNumber();
        lastFinished = form.state.curN;
      }
      while (!testSignals.empty() && form.state.curN >= testSignals.front().at) {
        std::raise(testSignals.front().signal);
        testSignals.erase(testSignals.begin());
      }
    };
  }
  if (!quiet) {
    form.lbPrimeCnt.observer = [&out, &form](platform::Change change) {
      if (change != platform::Change::Caption) return;
      const std::string& caption = form.lbPrimeCnt.caption();
      if (caption == "Prime" || caption == "Composite") out.row("verdict", caption);
    };
  }

  Progress progress(out);
  host.onHeartbeat = [&] {
    out.flushFinished();
    progress.show(form.state.curN, form.state.testedCount - testedBefore, elapsed());
  };
  host.onStopAtOnce = [&](int signal) {
    out.flushFinished();
    progress.clear();
    const Number from = lastFinished ? *lastFinished + 1 : form.state.startN;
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
  if (end.isError()) {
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
      : out_(out), progress_(progress), elapsed_(elapsed) {}

  std::string checkpointPath;
  CheckpointData base;  ///< what the checkpoint held when the run began

  bool write(std::string_view rows) override {
    out_.finishedRows(rows);
    return true;
  }

  void reached(const Number& next, const RowCounts& counts) override {
    next_ = next;
    counts_ = counts;
    lengthAtNext_ = out_.length();
    haveNext_ = true;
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
    CheckpointData data = base;
    data.next = next_.toText();
    data.length = lengthAtNext_;
    data.counts += counts_;
    // pseudoCount grows with every report; a report whose line could not be
    // made files no row, which the rows do not show (it does not happen
    // with numbers the scan produces).
    data.pseudoCount = static_cast<std::int32_t>(base.pseudoCount + counts_.rows[kPseudoList]);
    data.elapsed = base.elapsed + elapsed_();
    if (const auto failure = WriteCheckpoint(checkpointPath, data)) {
      progress_.clear();
      std::fprintf(stderr, "Error: cannot write the checkpoint: %s\n", Escaped(*failure).c_str());
      std::fflush(stderr);
      std::_Exit(kExitRunError);
    }
  }

 private:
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
  bool haveNext_ = false;
  Clock::time_point lastCheckpoint_ = Clock::now();
  Clock::time_point lastFlush_ = Clock::now();
};

/// The parallel scan, also on one worker when a checkpoint is kept.
Outcome RunWorkers(const ScanOptions& options, const Plan& plan, RowWriter& out,
                   const std::function<double()>& elapsed) {
  Progress progress(out);
  CommandSink sink(out, progress, elapsed);
  if (options.isSet(ScanOption::Checkpoint)) sink.checkpointPath = *options.value(ScanOption::Checkpoint);
  if (plan.resumed) sink.base = *plan.resumed;
  sink.base.command = RowCommand(options);
  sink.reached(plan.first, RowCounts{});

  JobsPlan jobs;
  jobs.prepare = [&options](ui::Form1& form) { ApplyOptions(form, options); };
  jobs.first = plan.first;
  jobs.last = plan.last;
  jobs.jobs = plan.jobs;
  jobs.quiet = options.isSet(ScanOption::Quiet);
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
  return BatchEngineCovers(jobs);
}

/// Reads the stretch to scan, the number of workers and any checkpoint.
/// Returns the problem when the command cannot run as given.
std::optional<std::string> MakePlan(const std::string& program, const ScanOptions& options,
                                    Plan& plan) {
  plan.jobs = JobsOption(options);
  if (plan.jobs == 0) plan.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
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
  if (!plan.range) {
    plan.jobs = 1;  // the run reports the range's problem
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
    if (from > range.startN) from = range.startN - platform::Floor(range.startN - from);
    if (from > plan.last) plan.empty = true;
    if (from > plan.first) plan.first = from;
    return std::nullopt;
  };
  if (const auto& from = options.value(ScanOption::From)) {
    if (auto problem = startAt(*from, "--from")) return problem;
  }
  if (const auto& path = options.value(ScanOption::Checkpoint)) {
    std::string problem;
    plan.resumed = ReadCheckpoint(*path, problem);
    if (!problem.empty()) return problem;
    if (plan.resumed) {
      if (plan.resumed->command != RowCommand(options)) {
        return "the checkpoint " + Quote(*path) + " belongs to another command:\n  " +
               Escaped(plan.resumed->command) + "\nDelete it to start afresh, or run that command.";
      }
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
  if (const auto problem = MakePlan(program, options, plan)) {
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
    const bool keep = plan.resumed.has_value() || options.isSet(ScanOption::From);
    fd = ::open(output->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (keep ? O_APPEND : O_TRUNC),
                0644);
    if (fd < 0) {
      std::fprintf(stderr, "%s scan: cannot open %s: %s\n", Escaped(program).c_str(),
                   Quote(*output).c_str(), std::strerror(errno));
      return kExitUsage;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) info.st_size = 0;
    if (plan.resumed) {
      if (static_cast<std::uint64_t>(info.st_size) < plan.resumed->length) {
        std::fprintf(stderr, "%s scan: %s holds fewer bytes than the checkpoint %s records.\n",
                     Escaped(program).c_str(), Quote(*output).c_str(), Quote(checkpointPath).c_str());
        return kExitUsage;
      }
      if (ftruncate(fd, static_cast<off_t>(plan.resumed->length)) != 0) {
        std::fprintf(stderr, "%s scan: cannot truncate %s: %s\n", Escaped(program).c_str(),
                     Quote(*output).c_str(), std::strerror(errno));
        return kExitUsage;
      }
      base = plan.resumed->length;
    } else if (keep) {
      base = static_cast<std::uint64_t>(info.st_size);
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
    } else if (plan.jobs == 1 && checkpointPath.empty() && !OneWorkerTakesBatch(options, plan)) {
      outcome = RunOneWorker(program, options, plan, out, elapsed);
    } else {
      outcome = RunWorkers(options, plan, out, elapsed);
    }
    out.flushAll();
  }
  if (fd != STDOUT_FILENO) ::close(fd);
  outcome.seconds = elapsed();
  if (plan.resumed) {
    outcome.counts += plan.resumed->counts;
    outcome.seconds += plan.resumed->elapsed;
  }
  if (const auto& summary = options.value(ScanOption::Summary)) {
    if (const auto problem = ReplaceFile(*summary, SummaryJson(outcome))) {
      std::fprintf(stderr, "Error: cannot write the summary: %s\n", Escaped(*problem).c_str());
      if (outcome.status == kExitDone) outcome.status = kExitRunError;
    }
  }

  if (outcome.status == kExitRunError) {
    if (!outcome.error.empty()) std::fprintf(stderr, "Error: %s\n", Escaped(outcome.error).c_str());
    return kExitRunError;
  }
  if (outcome.status != kExitDone) {
    if (!outcome.resumeFrom || *outcome.resumeFrom > plan.last) {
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

  const RowCounts& c = outcome.counts;
  std::fprintf(stderr,
               "%" PRIu64 " numbers tested; rows: %" PRIu64 " primes, %" PRIu64
               " composites, %" PRIu64 " ignored, %" PRIu64 " resistant, %" PRIu64
               " pseudoprimes; %.3f s, %.0f numbers/s\n",
               c.tested, c.rows[0], c.rows[1], c.rows[2], c.rows[3], c.rows[4], outcome.seconds,
               outcome.seconds > 0 ? static_cast<double>(c.tested) / outcome.seconds : 0.0);
  return kExitDone;
}

}  // namespace headless
