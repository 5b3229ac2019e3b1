// `corvanictest scan`: the same window and the same run as the desktop, with
// no display. The options are put into the window's controls through the
// setters the user's actions use, so their handlers run; then Test is
// pressed. Rows are collected as the lists receive them and written a whole
// number at a time (RowWriter): at least at every heartbeat of the run
// (100 ms), whenever a block is full, and at every end.

#include "headless/ScanCommand.h"

#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "headless/HeadlessPlatform.h"
#include "headless/MessageText.h"
#include "headless/RowWriter.h"
#include "headless/ScanOptions.h"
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

/// The command that continues the run at `from`: the same options and range
/// texts, and --from.
std::string ResumeCommand(const std::string& program, const ScanOptions& options,
                          const platform::Number& from) {
  std::string line = ShellQuote(program) + " scan";
  for (const std::string& word : ResumeArguments(options, from.toText())) {
    line += " " + ShellQuote(word);
  }
  // A range text that reads like an option goes after "--".
  const bool dashed = options.start.starts_with('-') || (options.end && options.end->starts_with('-'));
  if (dashed) line += " --";
  line += " " + ShellQuote(options.start);
  if (options.end) line += " " + ShellQuote(*options.end);
  return line;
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
  const char* list = std::getenv("CORVANIC_SCAN_TEST_SIGNALS");
  if (list == nullptr) return signals;
  std::string_view rest = list;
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
  const bool quiet = options.isSet(ScanOption::Quiet);

  HeadlessPlatform host;
  ui::Form1 form(host);
  host.attach(form);
  const window::Behaviour behaviour(form);
  form.rowTextBudget().setLimit(0);  // rows are printed as filed: keep only each list's newest
  ApplyOptions(form, options);
  std::vector<TestSignal> testSignals = TestSignals(host.numberFormat());

  RowWriter out(STDOUT_FILENO);
  std::vector<ListOutput> lists = {{&form.lsPrimes, "primes", true},
                                   {&form.lsComp, "composites", true},
                                   {&form.lsMissed, "ignored", false},
                                   {&form.lsResistant, "resistant", false},
                                   {&form.lsPseudo, "pseudoprimes", false}};
  // The last number whose rows are all filed, for a stop at once.
  std::optional<platform::Number> lastFinished;
  for (ListOutput& entry : lists) {
    entry.list->observer = [&, &entry = entry](platform::Change change) {
      if (change != platform::Change::RowAppended) return;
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

  const std::uint64_t testedBefore = form.state.testedCount;
  const auto began = std::chrono::steady_clock::now();
  auto elapsedSeconds = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  };
  bool progressShown = false;
  auto clearProgress = [&] {
    if (progressShown) std::fputs("\r\x1b[K", stderr);
    progressShown = false;
  };
  const bool showProgress = isatty(STDERR_FILENO) != 0;
  const bool sharedTerminal = showProgress && isatty(STDOUT_FILENO) != 0;
  out.beforeWrite = [&] {
    if (sharedTerminal) clearProgress();
  };
  host.onHeartbeat = [&] {
    out.flushFinished();
    if (!showProgress) return;
    const double seconds = elapsedSeconds();
    const double tested = static_cast<double>(form.state.testedCount - testedBefore);
    std::fprintf(stderr, "\r%s  tested %.0f  %.0f/s\x1b[K", form.state.curN.toText().c_str(),
                 tested, seconds > 0 ? tested / seconds : 0.0);
    progressShown = true;
  };
  host.onStopAtOnce = [&](int signal) {
    out.flushFinished();
    clearProgress();
    const platform::Number from = lastFinished ? *lastFinished + 1 : form.state.startN;
    if (from > form.state.endN) {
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
  const double seconds = elapsedSeconds();
  // A stopped run ends at a number boundary: a number given up on a standing
  // stop is tested again from its start by the resumed run.
  const scan::RunEnd end = behaviour.lastRunEnd().value_or(scan::RunEnd{});
  if (end.isStopped()) {
    out.flushFinished();
  } else {
    out.flushAll();
  }
  clearProgress();

  // Only a signal stops a run here; its number makes the exit status.
  const int signal = HeadlessPlatform::FirstSignal() != 0 ? HeadlessPlatform::FirstSignal() : SIGINT;
  if (end.isError()) {
    std::fprintf(stderr, "Error: %s\n", Escaped(end.message).c_str());
    return ExitStatus(end, signal);
  }
  if (end.isStopped()) {
    if (end.resumeN > form.state.endN) {
      std::fputs("Interrupted after the last number; nothing is left to scan.\n", stderr);
    } else {
      std::fprintf(stderr, "Interrupted. To continue:\n  %s\n",
                   ResumeCommand(program, options, end.resumeN).c_str());
    }
    return ExitStatus(end, signal);
  }

  const std::uint64_t tested = form.state.testedCount - testedBefore;
  std::fprintf(stderr,
               "%" PRIu64 " numbers tested; rows: %" PRIu64 " primes, %" PRIu64
               " composites, %" PRIu64 " ignored, %" PRIu64 " resistant, %" PRIu64
               " pseudoprimes; %.3f s, %.0f numbers/s\n",
               tested, lists[0].rows, lists[1].rows, lists[2].rows, lists[3].rows, lists[4].rows,
               seconds, seconds > 0 ? static_cast<double>(tested) / seconds : 0.0);
  return ExitStatus(end, signal);
}

}  // namespace headless
