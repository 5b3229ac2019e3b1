// SPDX-License-Identifier: GPL-3.0-or-later
// How a scan command came out, as exit statuses (ScanOutcome.h).

#include "headless/ScanOutcome.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include "headless/HeadlessPlatform.h"
#include "headless/ScanCommand.h"
#include "scan/RunEnd.h"

namespace headless {

// Sorts the ways a scan can end into an Outcome, and reads the exit status and the summary's
// reason from its kind. Each builder below sets the kind together with the fields that belong to
// it and leaves the rest at their defaults. Both switches name all kinds and have no default case;
// the return after them treats any other value as an error.
int Outcome::status() const {
  switch (kind) {
    case EndKind::Completed:
      return kExitDone;
    case EndKind::Interrupted:
      return 128 + signal;
    case EndKind::Failed:
    case EndKind::WriteFailed:
      return kExitRunError;
    case EndKind::ClosedPipe:
      return 128 + SIGPIPE;
  }
  return kExitRunError;
}

const char* Outcome::reason() const {
  switch (kind) {
    case EndKind::Completed:
      return "completed";
    case EndKind::Interrupted:
      return "interrupted";
    case EndKind::Failed:
    case EndKind::WriteFailed:
    case EndKind::ClosedPipe:
      return "error";
  }
  return "error";
}

int ExitStatus(const scan::RunEnd& end, int stopSignal) {
  return OutcomeOf(end, stopSignal).status();
}

// An end that is neither an error nor a stop keeps the default kind, Completed. The signal is
// stored only for a stop, so it cannot affect the status of another end.
Outcome OutcomeOf(const scan::RunEnd& end, int signal) {
  Outcome outcome;
  if (end.isError()) {
    outcome.kind = EndKind::Failed;
    outcome.error = end.message;
  } else if (end.isStopped()) {
    outcome.kind = EndKind::Interrupted;
    outcome.signal = signal;
    outcome.resumeFrom = end.resumeN;
  }
  return outcome;
}

Outcome StoppedOutcome(const platform::Number& next) {
  return CutOutcome(next, RowCounts{}, HeadlessPlatform::FirstSignal());
}

Outcome FailedOutcome(std::string message) {
  Outcome outcome;
  outcome.kind = EndKind::Failed;
  outcome.error = std::move(message);
  return outcome;
}

Outcome RowsRefusedOutcome() {
  Outcome outcome;
  outcome.kind = EndKind::WriteFailed;
  outcome.error = "cannot write the results";
  return outcome;
}

Outcome CutOutcome(const platform::Number& next, const RowCounts& counts, int signal) {
  Outcome outcome;
  outcome.kind = EndKind::Interrupted;
  outcome.signal = signal;
  outcome.resumeFrom = next;
  outcome.counts = counts;
  return outcome;
}

Outcome WriteFailedOutcome(int error) {
  Outcome outcome;
  // A closed pipe gets no message, only its own kind, which status() turns into 128 + SIGPIPE.
  if (error == EPIPE) {
    outcome.kind = EndKind::ClosedPipe;
  } else {
    outcome.kind = EndKind::WriteFailed;
    outcome.error = std::string("cannot write the results: ") + std::strerror(error);
  }
  return outcome;
}

Outcome StoppedAtOnceOutcome(const std::optional<int>& writeError, int signal) {
  // The failed write comes first, so the status tells of the lost rows and not of the signal.
  if (writeError) return WriteFailedOutcome(*writeError);
  return CutOutcome(platform::Number(), RowCounts{}, signal);
}

Outcome CheckpointFailedOutcome(const std::string& failure) {
  Outcome outcome;
  outcome.kind = EndKind::WriteFailed;
  outcome.error = "cannot write the checkpoint: " + failure;
  return outcome;
}

}  // namespace headless
