// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the two bad-input tables share: the window's (tests/reliability) and
// the `scan` command's (tests/headless). The texts at the limits of the range
// fields and the messages a run gives for bad input, without the frame each
// shows them in ("Error:" and CR LF in txErr, "Error: " and a line feed on
// stderr).

#include <string>

namespace testsupport {

/// 27 characters, the longest range text the run takes, and 28.
inline const std::string k27 = "999999999999999999999999999";
inline const std::string k28 = "1000000000000000000000000000";
/// Texts of 100,000 characters, for every field.
inline const std::string kLongDigits(100000, '7');
inline const std::string kLongLetters(100000, 'x');

inline const std::string kTooLongMessage = "Numbers cannot exceed 27 digits.";
inline const std::string kOverflowMessage = "Number or range exceeds bounds of program.";
inline const std::string kEmptyTextMessage = "Type mismatch: the text is empty";
inline const std::string kDivisionByZeroMessage = "Division by zero";
/// The message for a text that is no number, quoting it.
inline std::string MismatchMessage(const std::string& quoted) {
  return "Type mismatch: \"" + quoted + "\" is not a number";
}

}  // namespace testsupport
