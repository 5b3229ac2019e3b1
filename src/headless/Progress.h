// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The status line of the scan command on a terminal: the number reached,
// the numbers tested, the rate, the fraction of the stretch done and the
// time left, redrawn in place on stderr ten times a second. Shown only when
// stderr is a terminal; when the rows go to the same terminal, the line is
// cleared before each write of rows, so that rows never mix with it.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Number.h"

namespace headless {

class RowWriter;

class Progress {
 public:
  /// Watches `out`'s writes; `first` .. `last` is the stretch the run scans
  /// (none: no fraction and no time left are shown).
  Progress(RowWriter& out, const std::optional<platform::Number>& first,
           const std::optional<platform::Number>& last);
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  ~Progress() { clear(); }

  /// Redraws the line: every number below `at` is done, `tested` numbers of
  /// 2 or more were tested in `seconds`.
  void show(const platform::Number& at, std::uint64_t tested, double seconds);
  /// Takes the line off the terminal.
  void clear();

  /// Put before the position (the lines done of --numbers: "line ").
  std::string label;

 private:
  bool enabled_;  ///< stderr is a terminal
  bool shared_;   ///< the rows go to a terminal too
  bool shown_ = false;
  std::optional<platform::Number> first_;
  double count_ = 0;  ///< numbers of the stretch, 0 when unknown
};

/// The fraction done and the time left as the status line shows them:
/// "12.3%  1m05s left"; "0.0%" alone while nothing is done. `done` and
/// `count` are numbers of the stretch.
[[nodiscard]] std::string ProgressText(double done, double count, double seconds);

}  // namespace headless
