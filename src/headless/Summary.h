// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the scan command reports of its counts: the --summary file and the
// counts line on stderr.

#include <string>

namespace headless {

struct Outcome;

/// The --summary file: one JSON object; `command` adds the keys that
/// describe the command (SummaryCommandKeys).
[[nodiscard]] std::string SummaryJson(const Outcome& outcome, const std::string& command);

/// The counts line on stderr: numbers tested, the rows of each list, the
/// time and the rate.
void PrintCounts(const Outcome& outcome);

}  // namespace headless
