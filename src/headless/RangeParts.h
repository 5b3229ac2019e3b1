// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A range's numbers and parts: how many numbers a range holds, the n-th of
// them, the K-th of N nearly equal parts, and whether a scan that starts in
// the middle of the range can start from a fresh window.
//
// The loop of a run steps from startN by exactly 1, so the numbers of a
// range are startN + i for i = 0 .. count - 1 (fractional bounds included).
// Offsets are unsigned 128-bit integers: a range of 27-digit bounds holds up
// to 2 * 10^27 numbers.

#include <optional>
#include <string>

#include "platform/Number.h"
#include "scan/RootWindow.h"
#include "scan/RunControl.h"

namespace headless {

using Offset = unsigned __int128;

using scan::Range;
using scan::RootOptions;

/// The range of the two texts, or nothing when the run itself would refuse
/// them (too long, not a number, both empty): the run then reports it.
[[nodiscard]] std::optional<Range> ReadRange(const std::string& start, const std::string& end);

/// Numbers from `first` to `last` in steps of 1 (0 when last < first).
[[nodiscard]] Offset CountNumbers(const platform::Number& first, const platform::Number& last);

/// first + offset, exactly.
[[nodiscard]] platform::Number NumberAt(const platform::Number& first, Offset offset);

/// Part `k` (1-based) of `parts` contiguous, nearly equal parts of the
/// numbers from `first` to `last`: the offsets floor((k-1) C / N) to
/// floor(k C / N) - 1 of the C numbers. Empty (nothing) when the part holds
/// no number.
struct Stretch {
  platform::Number first;
  platform::Number last;
};
[[nodiscard]] std::optional<Stretch> PartOf(const Range& range, unsigned k, unsigned parts);

/// Empty when every number from `range.startN` to `range.endN` gets the same
/// rows whether the Root window values come from the number before it or
/// start at 0, as they do on a fresh window (scan/RootWindow.h has the
/// rule). Otherwise the reason, worded for a note on stderr.
[[nodiscard]] std::optional<std::string> RootCarriesState(const RootOptions& root,
                                                          const Range& range);

}  // namespace headless
