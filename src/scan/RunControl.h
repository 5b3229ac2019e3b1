// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The run and its stop request: Pop, InitialState, PauseRun and the cap on
// a row's residue text, the whole of what the rest of the program uses of
// scan/. The window's buttons, keys
// and mode list that start and pause a run live in window/Behaviour.h. How
// a run flows, number by number, and how it ends: README.md next to this
// file.

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/Number.h"
#include "platform/ResidueCap.h"
#include "scan/RunEnd.h"

namespace platform {
struct NumberFormat;
}

namespace ui {
class Form1;
}

namespace scan {

/// The cap on a row's residue text (platform/ResidueCap.h).
using platform::kMaxResidueText;

/// The first and last number of a run, as read from its range fields.
struct Range {
  platform::Number startN;
  platform::Number endN;
};

/// Longest range text, in characters of the trimmed text, sign included.
inline constexpr std::size_t kMaxRangeChars = 27;

enum class RangeField { Start, End };

/// The range of two range texts, or the first field whose text is too long.
struct RangeRead {
  std::optional<RangeField> tooLong;  ///< the start field before the end; nothing read then
  Range range;
};

/// Reads two range texts as a run reads txStart and txEnd: trimmed; a text
/// of more than kMaxRangeChars characters refuses the run; otherwise one
/// text alone stands for both ends, and a start above the end collapses the
/// range to the start. A text that is no number raises (so do two empty
/// texts), the start's before the end's.
[[nodiscard]] RangeRead ReadRange(std::string_view start, std::string_view end,
                                  const platform::NumberFormat& format);

/// The first number of the range from `startN` on (startN, startN + 1, ...)
/// that is at least `from`; startN when `from` is not above it.
[[nodiscard]] platform::Number FirstNumberFrom(const platform::Number& startN,
                                               const platform::Number& from);

/// The scan run over the range of txStart and txEnd. Paints the status box
/// for a refused or failed run and returns how the run ended.
[[nodiscard]] RunEnd Pop(ui::Form1& form);
/// Prepares a run: Timer1 on, one clock tick, fresh-run labels and start tick
/// or the resume point.
void InitialState(ui::Form1& form);
/// Requests a stop after the current number (the second button, Esc, a range
/// edit during a run, the headless Ctrl+C).
void PauseRun(ui::Form1& form);

}  // namespace scan
