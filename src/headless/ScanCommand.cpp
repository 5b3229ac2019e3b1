// SPDX-License-Identifier: GPL-3.0-or-later
// `corvanictest scan`: the same window and the same run as the desktop, with
// no display. The command reads its options, makes the plan (ScanPlan.h),
// prepares the rows file, runs one of the engines of ScanRuns.h and reports
// how the run came out: the summary file, the counts or the resume line, and
// the exit status.
//
// Rows are written a whole number at a time (RowWriter): at least ten times
// a second, whenever a block is full, and at every end.

#include "headless/ScanCommand.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "headless/HeadlessPlatform.h"
#include "headless/MessageText.h"
#include "headless/ResumeLine.h"
#include "headless/RowWriter.h"
#include "headless/RunFiles.h"
#include "headless/ScanOptions.h"
#include "headless/ScanOutcome.h"
#include "headless/ScanPlan.h"
#include "headless/ScanRuns.h"
#include "headless/Summary.h"
#include "window/OptionHandlers.h"

namespace headless {

namespace {

constexpr std::size_t kRowBlock = std::size_t{1} << 20;

/// Reads the options. Returns the exit status when the command ends here:
/// bad arguments, --help, --version, a range too long to certify.
std::optional<int> ReadCommand(const std::string& program, int argc, char** argv,
                               ScanOptions& options) {
  std::vector<std::string> args;
  for (int i = 2; i < argc; ++i) args.emplace_back(argv[i]);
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
  return std::nullopt;
}

/// Where the rows go: the descriptor, and the bytes before the run's rows.
struct RowsOutput {
  int fd = STDOUT_FILENO;
  std::uint64_t base = 0;
};

/// The rows file: a run that goes on from a checkpoint keeps the rows it
/// recorded and drops any after them; one that goes on from --from keeps
/// what the file holds; any other starts it empty. A new checkpoint learns
/// the CRC-32 of what the file keeps. Returns the exit status when the file
/// cannot be prepared.
std::optional<int> PrepareRows(const std::string& program, const ScanOptions& options,
                               Plan& plan, const RowsFile& rows, RowsOutput& output) {
  const auto& path = options.value(ScanOption::Output);
  if (!path) return std::nullopt;
  output.fd = rows.fd();
  auto cannotTruncate = [&] {
    std::fprintf(stderr, "%s scan: cannot truncate %s: %s\n", Escaped(program).c_str(),
                 Quote(*path).c_str(), std::strerror(errno));
    return kExitUsage;
  };
  if (plan.resumed) {
    if (ftruncate(output.fd, static_cast<off_t>(plan.resumed->length)) != 0) {
      return cannotTruncate();
    }
    output.base = plan.resumed->length;
    plan.rowsCrc = plan.resumed->crc;
  } else if (options.isSet(ScanOption::From) || !plan.runs()) {
    output.base = rows.size();
  } else if (rows.regular() && ftruncate(output.fd, 0) != 0) {
    return cannotTruncate();
  }
  if (plan.runs() && options.isSet(ScanOption::Checkpoint) && !plan.resumed) {
    if (const auto problem = Crc32OfFile(output.fd, output.base, plan.rowsCrc)) {
      std::fprintf(stderr, "%s scan: %s: %s\n", Escaped(program).c_str(), Quote(*path).c_str(),
                   Escaped(*problem).c_str());
      return kExitUsage;
    }
  }
  return std::nullopt;
}

/// Runs the plan on the engine that serves it.
Outcome RunPlan(const std::string& program, const ScanOptions& options, const Plan& plan,
                const RowsOutput& output, const std::function<double()>& elapsed) {
  Outcome outcome;
  RowWriter out(output.fd, kRowBlock, output.base);
  if (plan.empty) {
    // Nothing to scan.
  } else if (plan.numbers) {
    outcome = RunNumbers(options, plan, out, elapsed);
  } else if (!plan.range) {
    // A range that cannot be read ends the run before its first number
    // with the window's own error, and leaves the checkpoint (of the
    // command as meant) alone.
    outcome = RunRefusedRange(options);
  } else {
    outcome = RunWorkers(program, options, plan, out, elapsed);
  }
  out.flushAll();
  // A failed write ends the run whatever the engine made of it.
  if (const auto& error = out.failure()) return WriteFailedOutcome(*error);
  return outcome;
}

/// The --summary file; one that cannot be written fails a run that would
/// have succeeded. A failed write of the rows or the checkpoint leaves it
/// out, as the counts line.
void WriteSummary(const ScanOptions& options, const Plan& plan, Outcome& outcome) {
  const auto& summary = options.value(ScanOption::Summary);
  if (!summary || outcome.endsAtFailure()) return;
  const std::string json = SummaryJson(outcome, SummaryCommandKeys(options, plan.jobs));
  if (const auto problem = ReplaceFile(*summary, json)) {
    std::fprintf(stderr, "Error: cannot write the summary: %s\n", Escaped(*problem).c_str());
    if (outcome.kind == EndKind::Completed) outcome.kind = EndKind::Failed;
  }
}

/// Says on stderr how the run ended, and returns its exit status.
int ReportEnd(const std::string& program, const ScanOptions& options, const Plan& plan,
              const Outcome& outcome) {
  switch (outcome.kind) {
    case EndKind::Failed:
    case EndKind::WriteFailed:
      if (!outcome.error.empty()) {
        std::fprintf(stderr, "Error: %s\n", Escaped(outcome.error).c_str());
      }
      break;
    case EndKind::Interrupted:
      // On a terminal an interrupted run says what it did too.
      if (isatty(STDERR_FILENO) != 0) PrintCounts(outcome);
      PrintInterrupted(program, options, plan, outcome);
      break;
    case EndKind::ClosedPipe:
      break;  // quietly, as SIGPIPE would have ended it
    case EndKind::Completed:
      PrintCounts(outcome);
      break;
  }
  return outcome.status();
}

}  // namespace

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
  ScanOptions options;
  if (const auto status = ReadCommand(program, argc, argv, options)) return *status;

  Plan plan;
  RowsFile rows;  // open, and locked, to the end
  if (const auto problem = MakePlan(program, options, plan, rows)) {
    rows.discard();
    std::fprintf(stderr, "%s scan: %s\n", Escaped(program).c_str(), Escaped(*problem).c_str());
    return kExitUsage;
  }
  RowsOutput output;
  if (const auto status = PrepareRows(program, options, plan, rows, output)) return *status;

  const auto began = std::chrono::steady_clock::now();
  const std::function<double()> elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  };
  Outcome outcome = RunPlan(program, options, plan, output, elapsed);
  outcome.seconds = elapsed();
  if (plan.resumed) {
    outcome.counts += plan.resumed->counts;
    outcome.seconds += plan.resumed->elapsed;
  }
  WriteSummary(options, plan, outcome);
  return ReportEnd(program, options, plan, outcome);
}

}  // namespace headless
