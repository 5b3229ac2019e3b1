// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target for the scan command's arguments: the input, split at its NUL
// bytes into at most 16 arguments, is read by the option table. No input may
// crash. A reading that succeeds must come back unchanged from its resume
// arguments and range texts; every message and every quoted word must be
// free of the characters that Escaped spells out, and escaping must leave an
// escaped text as it is.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "headless/MessageText.h"
#include "headless/ScanOptions.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckShown(const std::string& text) {
  const std::string shown = headless::Escaped(text);
  Check(headless::Escaped(shown) == shown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  std::vector<std::string> args;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (args.size() < 16) {
    const std::size_t end = rest.find('\0');
    args.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }

  headless::ScanOptions options;
  const auto problem = headless::ParseScanOptions(args, options);
  if (problem) {
    CheckShown(*problem);
    return 0;
  }
  if (options.action != headless::ScanAction::Scan) return 0;
  // A list of numbers is continued from its checkpoint, not with --from.
  if (options.isSet(headless::ScanOption::Numbers)) return 0;

  std::vector<std::string> again = headless::ResumeArguments(options, "7");
  again.emplace_back("--");
  again.push_back(options.start);
  if (options.end) again.push_back(*options.end);
  for (const std::string& word : again) {
    const std::string quoted = headless::ShellQuote(word);
    Check(headless::Escaped(quoted) == quoted);
  }
  headless::ScanOptions read;
  Check(!headless::ParseScanOptions(again, read));
  options.given[headless::ScanOptions::Index(headless::ScanOption::From)] = "7";
  Check(read.given == options.given && read.start == options.start && read.end == options.end);
  return 0;
}
