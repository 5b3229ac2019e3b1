// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Texts that the scan command takes from the command line and writes to the
// terminal: arguments made valid UTF-8, user texts in messages with their
// invisible characters spelled out, and words quoted for a shell.

#include <cstddef>
#include <string>
#include <string_view>

namespace headless {

/// An argument as the window would hold it: valid UTF-8, each byte of an
/// invalid sequence replaced by U+FFFD.
[[nodiscard]] std::string ArgumentText(std::string_view bytes);

/// A text for a message on the terminal: control characters (U+0000 to
/// U+001F, U+007F) become \xNN, C1 controls and the bidirectional controls
/// (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) \uNNNN, and
/// a byte that starts no valid UTF-8 sequence \xNN. Everything else stays.
[[nodiscard]] std::string Escaped(std::string_view text);

/// A user's text in a message: in single quotes, Escaped, and cut after its
/// first `longest` characters, with "..." before the closing quote, when it
/// is longer.
[[nodiscard]] std::string Quote(std::string_view text,
                                std::size_t longest = std::string_view::npos);

/// A word as a POSIX shell reads it back: as it is when it holds only
/// characters that need no quoting, in single quotes otherwise, and, when it
/// holds a character that Escaped spells out, in bash's $'...' form with
/// those characters escaped, so the word can be copied from the terminal.
[[nodiscard]] std::string ShellQuote(std::string_view word);

}  // namespace headless
