// `corvanictest scan`: the same window and the same run as the desktop, with
// no display. The options are put into the window's controls through the
// setters the user's actions use, so their handlers run; then Test is
// pressed. Rows are printed as the lists receive them.
//
// One worker runs the window on this thread, as the desktop does. More
// workers, or a checkpoint, go through the parallel scan of Jobs.h, which
// writes the same bytes. Either scans the stretch of the range that --part,
// --from and the checkpoint leave.

#include "headless/ScanCommand.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cinttypes>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "headless/Checkpoint.h"
#include "headless/HeadlessPlatform.h"
#include "headless/Jobs.h"
#include "headless/RowFile.h"
#include "headless/ScanOptions.h"
#include "headless/Stretch.h"
#include "platform/NumberText.h"
#include "platform/RunError.h"
#include "ui/Form1.h"
#include "ui/OptionHandlers.h"

namespace headless {

namespace {

constexpr int kExitDone = 0;
constexpr int kExitRunError = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

using platform::Number;

/// One result list as the command names it, with its row count.
struct ListOutput {
  platform::ListBox* list;
  const char* name;
  std::uint64_t rows = 0;
};

void ApplyOptions(ui::Form1& form, const ScanOptions& options) {
  // txEnd's handler may uncheck ckCertify, so the range goes in first.
  form.txStart.setText(options.start);
  form.txEnd.setText(options.end);
  form.ckBase6.setChecked(!options.noBase6);
  form.ckFermat.setChecked(!options.noFermat);
  if (options.mode) form.cbCorvanic.setListIndex(*options.mode);
  if (options.bases) form.txBases.setText(*options.bases);
  form.ckLog.setChecked(!options.noLogb);
  if (options.logb) form.txLogB.setText(*options.logb);
  if (options.logx) form.txLogx.setText(*options.logx);
  form.ckCube.setChecked(options.root);
  if (options.exp) form.txExp.setText(*options.exp);
  if (options.window) form.txCubeRoot.setText(*options.window);
  form.ckCertify.setChecked(options.certify);
}

/// The message of an error the run reported in txErr, if any.
std::optional<std::string> RunErrorMessage(const ui::Form1& form) {
  const std::string& text = form.txErr.text();
  static constexpr std::string_view kPrefix = "Error:\r\n";
  if (text.starts_with(kPrefix)) return text.substr(kPrefix.size());
  if (text == "Numbers cannot exceed 27 digits.") return text;
  return std::nullopt;
}

/// What a scan came to: the exit status, the summary, the messages.
struct Outcome {
  int status = kExitDone;
  const char* reason = "completed";  ///< completed, interrupted, error, output-error
  std::string error;                 ///< error, output-error: the message
  std::optional<Number> resumeFrom;  ///< interrupted: the first number left
  RowCounts counts;                  ///< rows written, numbers tested
  double seconds = 0;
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

/// OptionArguments and the range texts; a text that reads like an option
/// goes after "--".
std::vector<std::string> CommandWords(const ScanOptions& options) {
  std::vector<std::string> words = OptionArguments(options);
  if (options.start.starts_with('-') || options.end.starts_with('-')) words.emplace_back("--");
  words.push_back(options.start);
  if (!options.end.empty()) words.push_back(options.end);
  return words;
}

/// What the rows of a command depend on: everything but how many workers
/// run, and where the checkpoint and the summary go.
std::string RowCommand(const ScanOptions& options) {
  ScanOptions rows = options;
  rows.jobs = 0;
  rows.checkpoint.clear();
  rows.summary.clear();
  return JoinWords(CommandWords(rows));
}

/// The command that continues at `from`: the same words with the resume
/// point as --from, so every number keeps the mode of the original run.
std::string ResumeCommand(const std::string& program, ScanOptions options, const Number& from) {
  options.from = from.toText();
  std::vector<std::string> words = {program, "scan"};
  for (std::string& word : CommandWords(options)) words.push_back(std::move(word));
  return JoinWords(words);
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
    json += "\"" + std::string(kListNames[i]) + "\": " + std::to_string(outcome.counts.rows[i]) + ", ";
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

/// Workers for --jobs: the number given, or one per core.
int JobCount(const ScanOptions& options) {
  if (options.jobs > 0) return options.jobs;
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

/// The progress line on a terminal, at most ten times a second.
class Progress {
 public:
  explicit Progress(RowFile& out) : shown_(isatty(STDERR_FILENO) != 0) {
    if (!shown_) return;
    shown_ = false;
    enabled_ = true;
    out.beforeWrite = [this] {
      if (shown_ && isatty(STDOUT_FILENO)) clear();
    };
  }
  ~Progress() { clear(); }
  [[nodiscard]] bool enabled() const { return enabled_; }
  void show(const std::string& number, std::uint64_t tested, double seconds) {
    if (!enabled_) return;
    std::fprintf(stderr, "\r%s  tested %" PRIu64 "  %.0f/s\x1b[K", number.c_str(), tested,
                 seconds > 0 ? static_cast<double>(tested) / seconds : 0.0);
    shown_ = true;
  }
  void clear() {
    if (shown_) std::fputs("\r\x1b[K", stderr);
    shown_ = false;
  }

 private:
  bool enabled_ = false;
  bool shown_ = false;
};

/// What the run scans and where it starts from.
struct Plan {
  std::optional<Range> range;  ///< nothing: the run reports the range's problem
  Number first, last;          ///< the numbers whose rows are written
  bool empty = false;          ///< the stretch holds no number
  bool replay = false;         ///< numbers from startN to first - 1 run without rows
  int jobs = 1;
  std::optional<CheckpointData> resumed;  ///< the checkpoint the run continues
};

/// The scan on this thread, on the window of the one-run host: the engine
/// of --jobs=1.
Outcome RunOneWorker(const ScanOptions& options, const Plan& plan, RowFile& out,
                     const std::function<double()>& elapsed) {
  HeadlessPlatform host;
  ui::Form1 form(host);
  host.attach(form);
  form.Load();
  ApplyOptions(form, options);
  if (plan.range) {
    form.state.scanFrom = plan.replay ? plan.range->startN : plan.first;
    form.state.scanTo = plan.last;
  }

  Outcome outcome;
  bool writing = !plan.replay;
  std::uint64_t testedAtFirst = 0;
  // While numbers before the stretch are replayed, their rows are dropped.
  auto reachedStretch = [&] {
    if (writing) return true;
    if (form.state.curN < plan.first) return false;
    writing = true;
    testedAtFirst = form.state.testedCount - (form.state.curN >= Number(2) ? 1 : 0);
    return true;
  };
  ListOutput lists[] = {{&form.lsPrimes, kListNames[0]},
                        {&form.lsComp, kListNames[1]},
                        {&form.lsMissed, kListNames[2]},
                        {&form.lsResistant, kListNames[3]},
                        {&form.lsPseudo, kListNames[4]}};
  for (ListOutput& entry : lists) {
    entry.list->observer = [&](platform::Change change) {
      if (change != platform::Change::RowAppended || !reachedStretch()) return;
      ++entry.rows;
      if (!options.quiet) out.row(entry.name, entry.list->list(entry.list->listCount() - 1));
    };
  }
  if (!options.quiet) {
    form.lbPrimeCnt.observer = [&](platform::Change change) {
      if (change != platform::Change::Caption) return;
      const std::string& caption = form.lbPrimeCnt.caption();
      if (caption == "Prime" || caption == "Composite") out.row("verdict", caption);
    };
  }

  Progress progress(out);
  if (progress.enabled()) {
    host.onProgress = [&] {
      progress.show(form.state.curN.toText(), form.state.testedCount - testedAtFirst, elapsed());
    };
  }
  host.onEnd = [&] { (void)out.flush(); };

  HeadlessPlatform::CatchInterrupt();
  form.Command1.click();
  HeadlessPlatform::ReleaseInterrupt();
  (void)out.flush();
  progress.clear();

  for (std::size_t i = 0; i < kListNames.size(); ++i) outcome.counts.rows[i] = lists[i].rows;
  outcome.counts.tested = writing ? form.state.testedCount - testedAtFirst : 0;
  if (const auto message = RunErrorMessage(form)) {
    outcome.status = kExitRunError;
    outcome.reason = "error";
    outcome.error = *message;
  } else if (host.interrupted()) {
    outcome.status = kExitInterrupted;
    outcome.reason = "interrupted";
    outcome.resumeFrom = form.state.resumeN;
  }
  return outcome;
}

/// The rows of the parallel scan go to the output; every second at a number
/// boundary (and at the end) the checkpoint follows them.
class CommandWriter final : public RowWriter {
 public:
  CommandWriter(RowFile& out, Progress& progress, const std::function<double()>& elapsed)
      : out_(out), progress_(progress), elapsed_(elapsed) {}

  std::string checkpointPath;
  CheckpointData base;  ///< what the checkpoint held when the run began
  std::string problem;  ///< a checkpoint that could not be written

  bool write(std::string_view rows) override { return out_.append(rows); }

  void reached(const Number& next, const RowCounts& counts) override {
    next_ = next;
    counts_ = counts;
    haveNext_ = true;
    if (!checkpointPath.empty() && Clock::now() - lastCheckpoint_ >= kCheckpointEvery) {
      (void)checkpoint();
    }
  }

  bool keepGoing() override {
    if (progress_.enabled() && haveNext_) {
      const auto now = Clock::now();
      if (now - lastProgress_ >= std::chrono::milliseconds(100)) {
        lastProgress_ = now;
        progress_.show(next_.toText(), counts_.tested, elapsed_());
      }
    }
    return !HeadlessPlatform::InterruptRequested() && problem.empty();
  }

  /// Replaces the checkpoint with the last number boundary reached: the
  /// rows file is made durable first, so its length holds those rows.
  bool checkpoint() {
    lastCheckpoint_ = Clock::now();
    if (checkpointPath.empty() || !haveNext_) return true;
    if (!out_.sync()) return false;
    CheckpointData data = base;
    data.next = next_.toText();
    data.length = out_.length();
    data.counts += counts_;
    data.pseudoCount = static_cast<std::int32_t>(base.pseudoCount + counts_.rows[kPseudoList]);
    data.elapsed = base.elapsed + elapsed_();
    if (auto failure = WriteCheckpoint(checkpointPath, data)) {
      problem = *failure;
      return false;
    }
    return true;
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kCheckpointEvery = std::chrono::seconds(1);

  RowFile& out_;
  Progress& progress_;
  const std::function<double()>& elapsed_;
  Number next_;
  RowCounts counts_;
  bool haveNext_ = false;
  Clock::time_point lastCheckpoint_ = Clock::now();
  Clock::time_point lastProgress_{};
};

Outcome RunWorkers(const ScanOptions& options, const Plan& plan, RowFile& out,
                   const std::function<double()>& elapsed) {
  Progress progress(out);
  CommandWriter writer(out, progress, elapsed);
  writer.checkpointPath = options.checkpoint;
  if (plan.resumed) writer.base = *plan.resumed;
  writer.base.command = RowCommand(options);
  writer.reached(plan.first, RowCounts{});

  JobsPlan jobs;
  jobs.prepare = [&options](ui::Form1& form) { ApplyOptions(form, options); };
  jobs.first = plan.first;
  jobs.last = plan.last;
  jobs.jobs = plan.jobs;
  jobs.quiet = options.quiet;
  if (plan.replay) jobs.replayFrom = plan.range->startN;
  if (plan.resumed) jobs.pseudoCountBefore = plan.resumed->pseudoCount;

  HeadlessPlatform::CatchInterrupt();
  const JobsEnd end = RunJobs(jobs, writer);
  HeadlessPlatform::ReleaseInterrupt();
  const bool flushed = out.flush();
  progress.clear();

  Outcome outcome;
  outcome.counts = end.counts;
  switch (end.kind) {
    case JobsEndKind::Completed:
      break;
    case JobsEndKind::Failed:
      outcome.status = kExitRunError;
      outcome.reason = "error";
      outcome.error = end.message;
      break;
    case JobsEndKind::Interrupted:
      if (!writer.problem.empty()) break;  // reported below
      outcome.status = kExitInterrupted;
      outcome.reason = "interrupted";
      outcome.resumeFrom = end.resumeN;
      break;
    case JobsEndKind::WriteFailed:
      break;
  }
  // A run that reached its end, or an interrupt, leaves a checkpoint of
  // where it stands; a failed output leaves the last good one.
  if (flushed && out.problem().empty()) (void)writer.checkpoint();
  if (!out.problem().empty()) {
    outcome.status = kExitRunError;
    outcome.reason = "output-error";
    outcome.error = "cannot write the results: " + out.problem();
  } else if (!writer.problem.empty()) {
    outcome.status = kExitRunError;
    outcome.reason = "output-error";
    outcome.error = "cannot write the checkpoint: " + writer.problem;
  }
  return outcome;
}

/// Reads the stretch to scan, the number of workers and any checkpoint.
/// Returns the problem when the command cannot run as given.
std::optional<std::string> MakePlan(const std::string& program, const ScanOptions& options,
                                    Plan& plan) {
  plan.jobs = JobCount(options);
  // The range and the Root window as the window reads them, its handlers
  // included.
  RootOptions root;
  {
    HeadlessPlatform host;
    ui::Form1 probe(host);
    probe.Load();
    ApplyOptions(probe, options);
    plan.range = ReadRange(probe.txStart.text(), probe.txEnd.text());
    root.on = probe.ckCube.checked();
    root.exp = probe.txExp.text();
    root.window = probe.txCubeRoot.text();
  }
  if (!plan.range) {
    // The run reports the range's problem, on one worker.
    plan.jobs = 1;
    return std::nullopt;
  }
  const Range& range = *plan.range;
  plan.first = range.startN;
  plan.last = range.endN;
  if (options.partN != 0) {
    const auto part = PartOf(range, options.partK, options.partN);
    if (!part) {
      plan.empty = true;
    } else {
      plan.first = part->first;
      plan.last = part->last;
    }
  }
  auto startAt = [&](const std::string& text, const char* what) -> std::optional<std::string> {
    Number from;
    try {
      from = platform::ParseNumber(text, platform::NumberFormat());
    } catch (const platform::RunError&) {
      return std::string(what) + " '" + text + "' is not a number.";
    }
    if (!(from - range.startN).isWhole()) {
      return std::string(what) + " '" + text + "' is not a number of the range (START plus a whole number).";
    }
    if (from > plan.last) plan.empty = true;
    if (from > plan.first) plan.first = from;
    return std::nullopt;
  };
  if (options.from) {
    if (auto problem = startAt(*options.from, "--from")) return problem;
  }
  if (!options.checkpoint.empty()) {
    std::string problem;
    plan.resumed = ReadCheckpoint(options.checkpoint, problem);
    if (!problem.empty()) return problem;
    if (plan.resumed) {
      if (plan.resumed->command != RowCommand(options)) {
        return "the checkpoint '" + options.checkpoint + "' belongs to another command:\n  " +
               plan.resumed->command + "\nDelete it to start afresh, or run that command.";
      }
      if (auto problem2 = startAt(plan.resumed->next, "The checkpoint's resume point")) {
        return problem2;
      }
    }
  }

  // Windows that carry values from number to number: one worker, and a
  // stretch in the middle of the range first replays the numbers before it.
  if (const auto reason = RootCarriesState(root, range)) {
    if (plan.jobs > 1) {
      std::fprintf(stderr, "%s scan: one worker: %s, so each number needs the one before it.\n",
                   program.c_str(), reason->c_str());
    }
    plan.jobs = 1;
    if (!plan.empty && plan.first > range.startN) {
      plan.replay = true;
      std::fprintf(stderr, "%s scan: replaying the numbers from %s on without rows first.\n",
                   program.c_str(), range.startN.toText().c_str());
    }
  }
  return std::nullopt;
}

}  // namespace

int RunScanCommand(int argc, char** argv) {
  const std::string program = argc > 0 ? argv[0] : "corvanictest";
  std::vector<std::string> args;
  for (int i = 2; i < argc; ++i) args.emplace_back(argv[i]);

  ScanOptions options;
  if (const auto problem = ParseScanOptions(args, options)) {
    std::fprintf(stderr, "%s scan: %s\nTry '%s scan --help' for more information.\n",
                 program.c_str(), problem->c_str(), program.c_str());
    return kExitUsage;
  }
  if (options.action == ScanAction::Help) {
    std::fputs(ScanUsage(program).c_str(), stdout);
    return kExitDone;
  }
  if (options.action == ScanAction::Version) {
    std::printf("corvanictest %s\n", CORVANIC_VERSION);
    return kExitDone;
  }
  if (options.certify && ui::TooLongToCertify(options.end)) {
    std::fprintf(stderr, "%s scan: %s\n", program.c_str(),
                 std::string(ui::kCertifyLimitHint).c_str());
    return kExitUsage;
  }

  Plan plan;
  if (const auto problem = MakePlan(program, options, plan)) {
    std::fprintf(stderr, "%s scan: %s\n", program.c_str(), problem->c_str());
    return kExitUsage;
  }

  // The rows file: a checkpoint's run goes on after the rows it recorded, a
  // resumed run (--from) after the rows already there; otherwise it starts
  // empty.
  std::FILE* file = stdout;
  std::uint64_t base = 0;
  if (!options.output.empty()) {
    const bool keep = plan.resumed.has_value() || options.from.has_value();
    file = std::fopen(options.output.c_str(), keep ? "ab" : "wb");
    if (file == nullptr) {
      std::fprintf(stderr, "%s scan: cannot open '%s': %s\n", program.c_str(),
                   options.output.c_str(), std::strerror(errno));
      return kExitUsage;
    }
    if (plan.resumed) {
      struct stat info {};
      if (fstat(fileno(file), &info) != 0 ||
          static_cast<std::uint64_t>(info.st_size) < plan.resumed->length) {
        std::fprintf(stderr, "%s scan: '%s' holds fewer bytes than the checkpoint '%s' records.\n",
                     program.c_str(), options.output.c_str(), options.checkpoint.c_str());
        std::fclose(file);
        return kExitUsage;
      }
      // The rows after the checkpoint's point go; the run writes them again.
      if (ftruncate(fileno(file), static_cast<off_t>(plan.resumed->length)) != 0) {
        std::fprintf(stderr, "%s scan: cannot truncate '%s': %s\n", program.c_str(),
                     options.output.c_str(), std::strerror(errno));
        std::fclose(file);
        return kExitUsage;
      }
      base = plan.resumed->length;
    } else if (keep) {
      std::fseek(file, 0, SEEK_END);
      base = static_cast<std::uint64_t>(std::ftell(file));
    }
  }

  const auto began = std::chrono::steady_clock::now();
  const std::function<double()> elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  };
  Outcome outcome;
  {
    RowFile out(file, base);
    if (plan.empty) {
      // Nothing to scan; a checkpoint still records that the stretch is done.
    } else if (plan.jobs == 1 && options.checkpoint.empty()) {
      outcome = RunOneWorker(options, plan, out, elapsed);
      if (!out.flush()) {
        outcome.status = kExitRunError;
        outcome.reason = "output-error";
        outcome.error = "cannot write the results: " + out.problem();
      }
    } else {
      outcome = RunWorkers(options, plan, out, elapsed);
    }
  }
  outcome.seconds = elapsed();
  if (plan.resumed) {
    outcome.counts += plan.resumed->counts;
    outcome.seconds += plan.resumed->elapsed;
  }
  if (file != stdout) std::fclose(file);

  if (!options.summary.empty()) {
    if (auto problem = ReplaceFile(options.summary, SummaryJson(outcome))) {
      std::fprintf(stderr, "%s scan: cannot write the summary: %s\n", program.c_str(),
                   problem->c_str());
      if (outcome.status == kExitDone) outcome.status = kExitRunError;
    }
  }

  if (outcome.status == kExitRunError) {
    std::fprintf(stderr, "Error: %s\n", outcome.error.c_str());
    return kExitRunError;
  }
  if (outcome.status == kExitInterrupted) {
    if (!plan.range || *outcome.resumeFrom > plan.last) {
      std::fputs("Interrupted after the last number; nothing is left to scan.\n", stderr);
    } else if (!options.checkpoint.empty()) {
      std::fprintf(stderr, "Interrupted. To continue, run the same command again:\n  %s\n",
                   JoinWords([&] {
                     std::vector<std::string> words = {program, "scan"};
                     for (std::string& word : CommandWords(options)) words.push_back(word);
                     return words;
                   }()).c_str());
    } else {
      std::fprintf(stderr, "Interrupted. To continue:\n  %s\n",
                   ResumeCommand(program, options, *outcome.resumeFrom).c_str());
    }
    return kExitInterrupted;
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
