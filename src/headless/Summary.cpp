// SPDX-License-Identifier: GPL-3.0-or-later
// The --summary file and the counts line (Summary.h).

#include "headless/Summary.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <string_view>

#include "headless/Jobs.h"
#include "headless/Json.h"
#include "headless/ScanOutcome.h"

namespace headless {

// Builds the object as one string, with the keys in a fixed order. `command` is spliced in as it
// stands, so it must hold finished key and value pairs with no comma at either end.
std::string SummaryJson(const Outcome& outcome, const std::string& command) {
  std::string json = "{";
  for (std::size_t i = 0; i < kListNames.size(); ++i) {
    // Each pair can end in a comma because "tested" always follows.
    json += "\"" + std::string(kListNames[i]) + "\": " + std::to_string(outcome.counts.rows[i]) +
            ", ";
  }
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", outcome.seconds);
  json += "\"tested\": " + std::to_string(outcome.counts.tested) + ", \"elapsed_seconds\": " +
          seconds + ", " + command + ", \"exit_reason\": \"" + outcome.reason() +
          "\", \"exit_status\": " + std::to_string(outcome.status());
  if (!outcome.error.empty()) {
    json += ", \"error\": ";
    AppendJsonString(json, outcome.error);
  }
  // A string rather than a JSON number, so a reader that parses numbers as doubles loses no
  // digits.
  if (outcome.resumeFrom) {
    json += ", \"resume_from\": ";
    AppendJsonString(json, outcome.resumeFrom->toText());
  }
  return json + "}\n";
}

// Labels match rows by index, in the order WindowRows numbers its lists. 5000 tested in 2 s gives
// 2500 numbers/s; zero elapsed time gives 0 instead of dividing.
void PrintCounts(const Outcome& outcome) {
  const RowCounts& c = outcome.counts;
  std::fprintf(stderr,
               "%" PRIu64 " numbers tested; rows: %" PRIu64 " primes, %" PRIu64
               " composites, %" PRIu64 " ignored, %" PRIu64 " resistant, %" PRIu64
               " pseudoprimes; %.3f s, %.0f numbers/s\n",
               c.tested, c.rows[0], c.rows[1], c.rows[2], c.rows[3], c.rows[4], outcome.seconds,
               outcome.seconds > 0 ? static_cast<double>(c.tested) / outcome.seconds : 0.0);
}

}  // namespace headless
