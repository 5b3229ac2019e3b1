// SPDX-License-Identifier: GPL-3.0-or-later
// The plan of a `scan` command (ScanPlan.h): the stretch, the workers, the
// checkpoint checked against the rows file.

#include "headless/ScanPlan.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "headless/Cpus.h"
#include "headless/HeadlessPlatform.h"
#include "headless/MessageText.h"
#include "headless/ResumeLine.h"
#include "headless/RowWriter.h"
#include "headless/ScanOptions.h"
#include "platform/NumberText.h"
#include "platform/RunError.h"
#include "scan/RunControl.h"
#include "ui/Form1.h"
#include "window/Behaviour.h"
#include "window/OptionHandlers.h"

namespace headless {

namespace {

using platform::Number;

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

/// The input of --numbers, open for the run: stdin for "-".
std::optional<std::string> OpenNumbers(const std::string& path, Plan& plan) {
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
  return std::nullopt;
}

/// The command's checkpoint, when there is one, read into plan.resumed and
/// checked to belong to this command (the replacements a killed run left
/// beside it removed first).
std::optional<std::string> ReadOwnCheckpoint(const ScanOptions& options, Plan& plan) {
  const std::string& checkpoint = *options.value(ScanOption::Checkpoint);
  RemoveLeftReplacements(checkpoint);
  std::string problem;
  plan.resumed = ReadCheckpoint(checkpoint, problem);
  if (!problem.empty()) return problem;
  if (!plan.resumed) return std::nullopt;
  return OtherCommand(options, checkpoint, *plan.resumed);
}

/// The checkpoint of --numbers, when there is one: read, checked against
/// this command and the rows file, and its count of lines done taken.
std::optional<std::string> ResumeNumbers(const ScanOptions& options, Plan& plan,
                                         const RowsFile& rows) {
  if (auto problem = ReadOwnCheckpoint(options, plan)) return problem;
  if (!plan.resumed) return std::nullopt;
  const std::string& checkpoint = *options.value(ScanOption::Checkpoint);
  const CheckpointData& data = *plan.resumed;
  const std::string& next = data.next;
  const bool count = !next.empty() && next.size() <= 19 &&
                     next.find_first_not_of("0123456789") == std::string::npos &&
                     std::to_string(std::stoull(next)) == next;
  if (!count) {
    return "the checkpoint " + Quote(checkpoint) +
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
  if (auto problem = OpenNumbers(path, plan)) return problem;
  if (output) {
    if (auto problem = rows.open(*output, checkpoint.has_value(), checkpoint.has_value())) {
      return problem;
    }
  }
  if (!checkpoint) return std::nullopt;
  return ResumeNumbers(options, plan, rows);
}

/// The range and the Root window as the window reads them, its handlers
/// included.
RootOptions ReadWindowRange(const ScanOptions& options, Plan& plan) {
  RootOptions root;
  HeadlessPlatform host;
  host.quietMessages = true;  // the run's forms say what the options bring up
  ui::Form1 probe(host);
  const window::Behaviour behaviour(probe);
  ApplyOptions(probe, options);
  plan.range = ReadRange(probe.txStart.text(), probe.txEnd.text());
  root.on = probe.ckCube.checked();
  root.exp = probe.txExp.text();
  root.window = probe.txCubeRoot.text();
  return root;
}

/// The stretch of --part, or the whole range.
void TakePart(const ScanOptions& options, Plan& plan) {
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
}

/// Moves the start on to `text` (--from, a checkpoint's resume point),
/// taken to a number of the range; `what` names it in the problem.
std::optional<std::string> StartAt(Plan& plan, const std::string& text, const std::string& what) {
  Number from;
  try {
    from = platform::ParseNumber(text, platform::NumberFormat{});
  } catch (const platform::RunError&) {
    return what + " " + Quote(text) + " is not a number.";
  }
  from = scan::FirstNumberFrom(plan.range->startN, from);
  if (from > plan.last) plan.empty = true;
  if (from > plan.first) plan.first = from;
  return std::nullopt;
}

/// The checkpoint, when there is one: read, checked against this command
/// and the rows file, and its resume point taken.
std::optional<std::string> ResumeRange(const ScanOptions& options, Plan& plan,
                                       const RowsFile& rows) {
  if (auto problem = ReadOwnCheckpoint(options, plan)) return problem;
  if (!plan.resumed) return std::nullopt;
  if (auto bad = CheckResumePoint(options, plan, plan.first, rows)) return bad;
  return StartAt(plan, plan.resumed->next, "The checkpoint's resume point");
}

/// A Root window that carries values from number to number: one worker,
/// and a stretch that starts inside the range first replays the numbers
/// before it.
void PlanCarriedValues(const std::string& program, const RootOptions& root, Plan& plan) {
  const Range& range = *plan.range;
  const auto reason = RootCarriesState(root, range);
  if (!reason) return;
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

}  // namespace

std::optional<std::string> MakePlan(const std::string& program, const ScanOptions& options,
                                    Plan& plan, RowsFile& rows) {
  if (options.isSet(ScanOption::Numbers)) return MakeNumbersPlan(options, plan, rows);
  plan.jobs = JobsOption(options);
  if (plan.jobs == 0) plan.jobs = AvailableCpus();
  const RootOptions root = ReadWindowRange(options, plan);
  // The files are checked before any of them is opened: files that meet
  // or cannot be written refuse the run with nothing touched.
  const auto& output = options.value(ScanOption::Output);
  const auto& checkpoint = options.value(ScanOption::Checkpoint);
  if (auto problem = CheckRunPaths(
          {output, checkpoint, options.value(ScanOption::Summary), std::nullopt})) {
    return problem;
  }
  if (!plan.range) {
    plan.jobs = 1;  // the run reports the range's problem, and writes no row
    if (output) return rows.open(*output, true, false);
    return std::nullopt;
  }
  TakePart(options, plan);
  if (const auto& from = options.value(ScanOption::From)) {
    if (auto problem = StartAt(plan, *from, "--from")) return problem;
  }
  // The rows file is held from here to the end of the run; its bytes are
  // read back for a checkpoint.
  if (output) {
    if (auto problem =
            rows.open(*output, checkpoint || options.isSet(ScanOption::From), checkpoint.has_value())) {
      return problem;
    }
  }
  if (checkpoint) {
    if (auto problem = ResumeRange(options, plan, rows)) return problem;
  }
  PlanCarriedValues(program, root, plan);
  return std::nullopt;
}

}  // namespace headless
