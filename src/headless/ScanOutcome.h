#pragma once
// How a `scan` command came out: its exit status, the summary's reason and
// the messages. Each engine hands one back (OutcomeOf turns a parallel or
// list scan's JobsEnd into one); RunScanCommand reports it and returns its
// status.

#include <cstdint>
#include <optional>
#include <string>

#include "headless/Jobs.h"
#include "platform/Number.h"

namespace headless {

inline constexpr int kExitDone = 0;
inline constexpr int kExitRunError = 1;
inline constexpr int kExitUsage = 2;

/// What a scan came to: the exit status, the summary, the messages.
struct Outcome {
  int status = kExitDone;
  const char* reason = "completed";  ///< completed, interrupted, error
  std::string error;                 ///< error: the message
  std::optional<platform::Number> resumeFrom;  ///< interrupted: the first number left
  RowCounts counts;                  ///< rows written, numbers tested
  double seconds = 0;
};

/// The outcome of a parallel or list scan that ended so; a stop is the
/// first stop signal's.
[[nodiscard]] Outcome OutcomeOf(const JobsEnd& end);

/// The outcome of a run that a stop cut short at `cut` in the output: it
/// goes on there.
[[nodiscard]] Outcome CutOutcome(const platform::Number& next, const RowCounts& counts, int signal);

}  // namespace headless
