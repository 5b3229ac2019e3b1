// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// JSON text for the rows of --format=jsonl and the --summary file.

#include <string>
#include <string_view>
#include <vector>

namespace headless {

/// Appends `text` as a JSON string: '"' and '\' escaped with a backslash,
/// the control characters U+0000 to U+001F and U+007F as \u00XX (\n, \t
/// and \r as such), valid UTF-8 as it is, and each byte of an invalid UTF-8
/// sequence as \ufffd, as the command reads its arguments (ArgumentText).
/// The result is ASCII-safe UTF-8 that any JSON reader takes.
void AppendJsonString(std::string& out, std::string_view text);

/// Appends the texts as a JSON array of strings.
void AppendJsonStrings(std::string& out, const std::vector<std::string>& texts);

}  // namespace headless
