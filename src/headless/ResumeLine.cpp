// SPDX-License-Identifier: GPL-3.0-or-later
// The command lines the scan command prints or records (ResumeLine.h).

#include "headless/ResumeLine.h"

#include <cstdio>
#include <string>
#include <vector>

#include "headless/MessageText.h"
#include "headless/ScanOptions.h"
#include "headless/ScanOutcome.h"
#include "headless/ScanPlan.h"

namespace headless {

namespace {

/// The words of a command line, each quoted for a shell where it needs it.
std::string JoinWords(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    // The separator goes in before quoting, so it stays outside the quotes.
    if (!line.empty()) line += ' ';
    line += ShellQuote(word);
  }
  return line;
}

/// `options` and the range texts; a range text that reads like an option
/// goes after "--".
std::vector<std::string> WithRange(std::vector<std::string> words, const ScanOptions& options) {
  if (options.isSet(ScanOption::Numbers)) return words;  // the numbers come from a file
  // With a start of "-5" the words end in "-- -5". One "--" serves both texts, so it goes before
  // the start even when only the end begins with a dash.
  if (options.start.starts_with('-') || (options.end && options.end->starts_with('-'))) {
    words.emplace_back("--");
  }
  words.push_back(options.start);
  if (options.end) words.push_back(*options.end);
  return words;
}

}  // namespace

std::string ResumeCommand(const std::string& program, const ScanOptions& options,
                          const platform::Number& from) {
  std::vector<std::string> words = {program, "scan"};
  // WithRange runs last because everything after a "--" is read as a plain argument: the options,
  // --from among them, have to stand before it.
  for (std::string& word : WithRange(ResumeArguments(options, from.toText()), options)) {
    words.push_back(std::move(word));
  }
  return JoinWords(words);
}

std::string RowCommand(const ScanOptions& options) {
  // Neither the program name nor "scan" is included, so the recorded text does not change with the
  // way the program was called.
  return JoinWords(WithRange(RowArguments(options), options));
}

void PrintStoppedAtOnce(const std::string& program, const ScanOptions& options,
                        const platform::Number& from, const platform::Number& last) {
  // `from` is the first unfinished number, so past `last` there is no number a resume command
  // could start at.
  if (from > last) {
    std::fputs("Interrupted after the last number; nothing is left to scan.\n", stderr);
  } else {
    std::fprintf(stderr, "Stopped at once; %s was not finished. To continue:\n  %s\n",
                 from.toText().c_str(), ResumeCommand(program, options, from).c_str());
  }
}

void PrintInterrupted(const std::string& program, const ScanOptions& options, const Plan& plan,
                      const Outcome& outcome) {
  // A checkpoint option that is absent and one with an empty value are treated alike.
  const std::string checkpointPath = options.value(ScanOption::Checkpoint).value_or("");
  if (plan.numbers && checkpointPath.empty()) {
    std::fprintf(stderr,
                 "Interrupted after line %s of %s: the lines after it were not tested "
                 "(with --output and --checkpoint the same command goes on).\n",
                 outcome.resumeFrom ? outcome.resumeFrom->toText().c_str() : "0",
                 Quote(*options.value(ScanOption::Numbers)).c_str());
  } else if (!plan.numbers && (!outcome.resumeFrom || *outcome.resumeFrom > plan.last)) {
    // This branch also takes a range run without a resumeFrom, which is what lets the last branch
    // dereference it.
    std::fputs("Interrupted after the last number; nothing is left to scan.\n", stderr);
  } else if (!checkpointPath.empty()) {
    // The same words, --from as given (the checkpoint must match them).
    const std::string from = options.value(ScanOption::From).value_or("");
    std::vector<std::string> words = {program, "scan"};
    for (std::string& word : WithRange(ResumeArguments(options, from), options)) {
      // When --from was not given, `from` is empty, and a bare "--from=" would make the command
      // differ from the one first run.
      if (word != "--from=") words.push_back(std::move(word));
    }
    // The position reached is not printed here, since the command relies on the checkpoint for it.
    std::fprintf(stderr, "Interrupted. To continue, run the same command again:\n  %s\n",
                 JoinWords(words).c_str());
  } else {
    // Only a range run without a checkpoint gets here, with resumeFrom set and not past plan.last.
    std::fprintf(stderr, "Interrupted. To continue:\n  %s\n",
                 ResumeCommand(program, options, *outcome.resumeFrom).c_str());
  }
}

}  // namespace headless
