#pragma once
// Stretches of a scan's range: how many numbers a range holds, the n-th of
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

namespace headless {

using Offset = unsigned __int128;

/// The first and last number of a run as the window reads its range fields:
/// trimmed, one field alone standing for both, a start above the end
/// collapsing the range to the start.
struct Range {
  platform::Number startN;
  platform::Number endN;
};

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

/// What the Root window keeps from one number to the next decides whether a
/// scan may start in the middle of a range on a fresh window. The options
/// that matter, as the window's fields hold them.
struct RootOptions {
  bool on = false;         ///< ckCube checked
  std::string exp;         ///< txExp
  std::string window;      ///< txCubeRoot
};

/// Empty when every number from `range.startN` to `range.endN` gets the same
/// rows whether the Root window values come from the number before it or
/// start at 0, as they do on a fresh window. Otherwise the reason, worded for
/// a note on stderr.
///
/// The values carry only where a step of the window fails for some numbers
/// of the range and not for others (a power n^(1/txExp) that overflows from
/// some n on, or a window bound times the root that does): a failed step
/// keeps the previous number's value. A step that fails for every number
/// keeps 0 throughout, and one that never fails is a function of n alone.
[[nodiscard]] std::optional<std::string> RootCarriesState(const RootOptions& root,
                                                          const Range& range);

}  // namespace headless
