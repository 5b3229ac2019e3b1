// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a run ended, as data: what Pop returns and the window keeps for the
// hosts. The status box is painted from it, and the headless command takes
// its exit status from `kind` alone, so rewording a message never changes
// an exit status.

#include <optional>
#include <string>

#include "platform/Number.h"
#include "platform/RunError.h"

namespace scan {

enum class RunEndKind {
  /// Every number of the range was judged.
  Completed,
  /// A stop request ended the run after a number; `resumeN` is the next one
  /// (past the end of the range when the stop came after its last number).
  Paused,
  /// A stop request that stood long enough gave up the number under test:
  /// it was not filed, and `resumeN` is that number.
  GivenUp,
  /// A range text was longer than 27 characters; nothing ran, and `message`
  /// is the status box's text.
  Refused,
  /// An error ended the run; `message` is what the status box shows below
  /// "Error:", and `errorKind` the kind of a RunError (empty for running out
  /// of memory or any other exception).
  Failed,
};

struct RunEnd {
  RunEndKind kind = RunEndKind::Completed;
  platform::Number resumeN;  ///< Paused, GivenUp: where Test goes on; otherwise 0
  std::optional<platform::ErrorKind> errorKind;  ///< Failed by a RunError: its kind
  std::string message;  ///< Refused, Failed: the error as the status box words it

  /// Refused or Failed: the run reported an error.
  [[nodiscard]] bool isError() const {
    return kind == RunEndKind::Refused || kind == RunEndKind::Failed;
  }
  /// Paused or GivenUp: a stop request ended the run before its end.
  [[nodiscard]] bool isStopped() const {
    return kind == RunEndKind::Paused || kind == RunEndKind::GivenUp;
  }
};

}  // namespace scan
