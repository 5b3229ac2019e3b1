#pragma once
// The hostile texts that both bad-input tables feed in: through the
// window's fields (tests/reliability) and through the scan command's
// arguments (tests/headless).

#include <string>

namespace testsupport {

/// The longest range text that is accepted, and one character more.
inline const std::string k27Digits = "999999999999999999999999999";
inline const std::string k28Digits = "1000000000000000000000000000";
/// Texts of 100,000 characters.
inline const std::string kLongDigits(100000, '7');
inline const std::string kLongLetters(100000, 'x');

}  // namespace testsupport
