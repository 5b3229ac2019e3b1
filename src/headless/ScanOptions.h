// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The options of `corvanictest scan`, as one table: each row names an
// option, says whether it takes a value, and carries its help text and the
// control of the window it sets. The table drives the reading of the
// command line, the --help text, the options of the resume line and the
// step that puts the options into the window. An option left out keeps the
// window's own default.
//
// To add an option: a value of ScanOption, a row in kOptionTable
// (ScanOptions.cpp) in the place it should have in --help and in the resume
// line; an option that sets a control does so in its row's apply, any other
// is read where it is used with ScanOptions::isSet or ScanOptions::value.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "headless/RowLists.h"

namespace ui {
class Form1;
}

namespace headless {

/// Every option, in the order of the table.
enum class ScanOption {
  NoBase6,
  NoFermat,
  Mode,
  Bases,
  Certify,
  NoLogb,
  Logb,
  Logx,
  Root,
  Exp,
  Window,
  Jobs,
  Part,
  Output,
  Checkpoint,
  Summary,
  Numbers,
  Lists,
  Format,
  From,
  Quiet,
  Help,
  Version,
  kCount
};

enum class ScanAction { Scan, Help, Version };

struct ScanOptions {
  ScanAction action = ScanAction::Scan;
  std::string start;               ///< START as typed (may be empty)
  std::optional<std::string> end;  ///< END as typed; none when left out

  /// The value given for each option (the last one when given twice); an
  /// empty text for a flag that is set.
  std::array<std::optional<std::string>, static_cast<std::size_t>(ScanOption::kCount)> given;

  [[nodiscard]] bool isSet(ScanOption option) const { return given[Index(option)].has_value(); }
  [[nodiscard]] const std::optional<std::string>& value(ScanOption option) const {
    return given[Index(option)];
  }
  static constexpr std::size_t Index(ScanOption option) { return static_cast<std::size_t>(option); }
};

/// Reads the arguments after "scan". Returns the problem, quoting what was
/// typed, when they do not make a scan command. Arguments are taken as UTF-8
/// (see ArgumentText), but for the file names of --output, --checkpoint,
/// --summary and --numbers, which keep their bytes.
[[nodiscard]] std::optional<std::string> ParseScanOptions(const std::vector<std::string>& args,
                                                          ScanOptions& options);

/// The usage text of --help.
[[nodiscard]] std::string ScanUsage(const std::string& program);

/// Puts the range texts into txStart and txEnd and then each option given
/// into its control, through the setters the user's actions use, so that
/// the controls' handlers run as in the window.
void ApplyOptions(ui::Form1& form, const ScanOptions& options);

/// The option arguments that repeat the given options in table order, with
/// --from set to `from` (the resume line).
[[nodiscard]] std::vector<std::string> ResumeArguments(const ScanOptions& options,
                                                       const std::string& from);

/// The option arguments that decide the rows (every option but --jobs,
/// --checkpoint and --summary), in table order: what a checkpoint must
/// match.
[[nodiscard]] std::vector<std::string> RowArguments(const ScanOptions& options);

/// Every option given, as --NAME=VALUE or --NAME, in table order.
[[nodiscard]] std::vector<std::string> OptionArguments(const ScanOptions& options);

/// The keys of the --summary file that describe the command, as JSON
/// members: "version" (of the program), "start" and "end" (the range as
/// typed; end null when left out), "options" (OptionArguments) and
/// "workers" (the workers the run used).
[[nodiscard]] std::string SummaryCommandKeys(const ScanOptions& options, int workers);

/// --jobs as a number of workers: its value, or 0 for one per core (left
/// out or "all").
[[nodiscard]] int JobsOption(const ScanOptions& options);

/// The lists whose rows --lists chooses; every list when left out.
[[nodiscard]] RowLists ListsOption(const ScanOptions& options);

/// The form of the rows that --format chooses; tsv when left out.
[[nodiscard]] RowFormat FormatOption(const ScanOptions& options);

/// --part=K/N as {K, N}; {0, 0} when left out.
[[nodiscard]] std::pair<unsigned, unsigned> PartOption(const ScanOptions& options);

/// The Fermat mode named by a --mode value (auto, all, first; any case) as
/// cbCorvanic's index, or none.
[[nodiscard]] std::optional<int> ModeIndex(std::string_view name);

}  // namespace headless
