// The exit statuses of the scan command's ends, in one place.

#include "headless/ScanOutcome.h"

#include "headless/HeadlessPlatform.h"
#include "headless/ScanCommand.h"
#include "scan/RunEnd.h"

namespace headless {

int ExitStatus(const scan::RunEnd& end, int stopSignal) {
  if (end.isError()) return kExitRunError;
  if (end.isStopped()) return 128 + stopSignal;
  return kExitDone;
}

Outcome OutcomeOf(const JobsEnd& end) {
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

Outcome CutOutcome(const platform::Number& next, const RowCounts& counts, int signal) {
  Outcome outcome;
  outcome.status = 128 + signal;
  outcome.reason = "interrupted";
  outcome.resumeFrom = next;
  outcome.counts = counts;
  return outcome;
}

}  // namespace headless
