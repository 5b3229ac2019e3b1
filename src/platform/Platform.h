// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Platform interface: what the engine needs from its surroundings. It is
// injected into Form1 and never reached globally, so the same engine runs in
// the desktop window, in the headless `scan` command and in the tests.

#include <cstdint>
#include <string>

#include "platform/NumberText.h"

namespace platform {

/// The program's title: the window's caption and every message box's.
inline constexpr const char* kProgramTitle = "CorvanicTest";

enum class MessageIcon { None, Information, Warning, Critical };

class Platform {
 public:
  virtual ~Platform() = default;

  /// Lets pending user events run: the re-entrancy point of the scan. Called
  /// once per number, per Fermat base on machine words (per squaring of the
  /// byte loop's exponentiation), per LogB residue, once per 65536 Root
  /// divisors and per candidate of the factor report's one-by-one fallback
  /// scan, so it must cost nanoseconds when nothing is pending.
  virtual void yield() = 0;
  /// Makes the window current on screen (may be coalesced to the screen's
  /// refresh rate).
  virtual void repaintNow() = 0;
  /// A modal message box with an OK button; returns when it is closed.
  virtual void messageBox(const std::string& text, const std::string& caption,
                          MessageIcon icon) = 0;
  /// Ends the program at once, raising no further window events. A test
  /// platform records the request and returns; callers return right after it.
  virtual void endProgram() = 0;
  /// Milliseconds since system start as a signed 32-bit integer (wraps).
  virtual std::int32_t tickCount() = 0;
  /// Width in pixels of the widest line of a text in the window's font, as
  /// the font draws it (kerning included). FitListWidths asks only for a
  /// list's newest row, once per row; a host that draws nothing returns 0.
  virtual int textWidth(const std::string& text) = 0;
  /// Width in pixels of a vertical scroll bar (0 for a host without one).
  virtual int scrollBarWidth() = 0;
  /// The user's number format.
  virtual const NumberFormat& numberFormat() const = 0;
};

/// The system's millisecond tick count since boot, as a signed 32-bit
/// integer: it wraps from 2^31 - 1 to -2^31 after about 24.9 days.
[[nodiscard]] std::int32_t SystemTickCount();

}  // namespace platform
