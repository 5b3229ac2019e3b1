// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rows a headless window files, caught as its lists receive them, and
// the numbers tested in the stretch the command writes: the one place where
// the engines that run a window (the run on this thread, the parallel
// scan's chunks, the lines of a number list) learn of its rows.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/Number.h"

namespace ui {
class Form1;
}

namespace headless {

/// Watches a prepared window (its options and bounds in, Test not yet
/// pressed) for the rows of one run.
class WindowRows {
 public:
  /// Called with the index of the list in kListNames, or kVerdictRows for
  /// a single number's verdict, and the row's text; the number is
  /// `form.state.curN`.
  using OnRow = std::function<void(std::size_t list, const std::string& text)>;

  /// With `replayTo`, the run starts before the stretch (a window that
  /// carries values from number to number): the rows of the numbers below
  /// `*replayTo` are neither handed on nor counted as tested.
  WindowRows(ui::Form1& form, std::optional<platform::Number> replayTo, OnRow onRow);
  WindowRows(const WindowRows&) = delete;
  WindowRows& operator=(const WindowRows&) = delete;

  /// The run has filed a row of the stretch: its numbers are being written.
  [[nodiscard]] bool inStretch() const { return !replaying_; }
  /// Numbers tested since the stretch began, the number under test among
  /// them (before that, since the run began, for the progress line).
  [[nodiscard]] std::uint64_t tested() const;
  /// Numbers tested in the stretch: 0 while the run is still replaying.
  [[nodiscard]] std::uint64_t testedInStretch() const { return replaying_ ? 0 : tested(); }
  /// Numbers tested before `n`, the number under test: a number counts as
  /// tested once it enters the pipeline, which only numbers of 2 or more do.
  [[nodiscard]] std::uint64_t testedBefore(const platform::Number& n) const;

 private:
  /// Hands a row on, once the run is in the stretch.
  void take(std::size_t list, const std::string& text);

  ui::Form1& form_;
  const std::optional<platform::Number> replayTo_;
  const OnRow onRow_;
  bool replaying_;
  std::uint64_t testedBase_;  ///< testedCount before the stretch's first number
};

}  // namespace headless
