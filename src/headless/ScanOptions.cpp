// SPDX-License-Identifier: GPL-3.0-or-later
#include "headless/ScanOptions.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "headless/Json.h"
#include "headless/MessageText.h"
#include "platform/NumberText.h"
#include "platform/RunError.h"
#include "ui/Form1.h"

namespace headless {

namespace {

// Reads the words after `scan` into a ScanOptions, checks them, and turns them back into words,
// window settings and typed values. ParseScanOptions stores each value as text under its option,
// then runs the row's check on it. ApplyOptions later hands the texts to the rows' apply
// functions, while JobsOption, PartOption and ListsOption parse theirs again with the parsers the
// checks used. These readers expect options that ParseScanOptions accepted; their value_or
// fallbacks matter only for text that did not pass a check.
enum class Kind { Flag, Value };

// A row may stop early and take the defaults below. The row of --quiet ends after its help text,
// so it has no apply and no check, is repeated in the resume line and counts among the options
// that decide the rows.
struct OptionRow {
  ScanOption option;
  std::string_view name;
  Kind kind;
  std::string_view valueName;  ///< in --help; empty for a flag
  std::string_view help;
  /// Sets the option's control; null for an option of the command itself.
  void (*apply)(ui::Form1& form, const std::string& value) = nullptr;
  /// The problem with a value, quoting it; null when any text will do.
  std::optional<std::string> (*check)(const std::string& value) = nullptr;
  // False for --help and --version, which start no run, and for --from, which ResumeArguments
  // writes itself with the new position in place of the one given.
  bool resumed = true;  ///< repeated in the resume line
  // False for --jobs because the number of workers does not change the bytes written, as the usage
  // text promises. A new option that cannot change the rows needs false here too, or RowArguments
  // will list it and changing it will count as a different command.
  bool decidesRows = true;  ///< part of what a checkpoint must match
};

// Both limits have fewer than 9 digits, so ParseWhole can read any value up to them, and both fit
// the int and unsigned that JobsOption and ParsePart cast to.
constexpr std::uint64_t kMaxJobs = 1024;
constexpr std::uint64_t kMaxParts = 1000000;

/// A whole number of plain digits, at most 9 of them.
std::optional<std::uint64_t> ParseWhole(std::string_view text) {
  // Nine digits give at most 999999999, so the sum below cannot overflow. Leading zeros count as
  // digits: "0000000001" is refused for its ten characters.
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    // A sign, a space or a decimal point refuses the whole text; there is no partial result.
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// "all" must be in lower case, since anything else has to parse as a number. A typed 0 is refused,
// which leaves 0 free for JobsOption to mean "all".
std::optional<std::string> CheckJobs(const std::string& value) {
  if (value == "all") return std::nullopt;
  const auto jobs = ParseWhole(value);
  if (jobs && *jobs >= 1 && *jobs <= kMaxJobs) return std::nullopt;
  return "Invalid --jobs '" + value + "' (use a whole number from 1 to " +
         std::to_string(kMaxJobs) + ", or all).";
}

/// K and N of "K/N", when 1 <= K <= N <= kMaxParts.
std::optional<std::pair<unsigned, unsigned>> ParsePart(std::string_view value) {
  // Only the first slash splits. "1/2/3" gives "1" and "2/3", and ParseWhole refuses the second;
  // "/4" fails on its empty K.
  const std::size_t slash = value.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const auto k = ParseWhole(value.substr(0, slash));
  const auto n = ParseWhole(value.substr(slash + 1));
  // The two empty results are tested before either number is read. "3/4" passes as {3, 4}, while
  // "0/4" and "5/4" are refused, so an accepted part is never the {0, 0} that PartOption returns
  // for no part.
  if (!k || !n || *n < 1 || *n > kMaxParts || *k < 1 || *k > *n) return std::nullopt;
  return std::pair{static_cast<unsigned>(*k), static_cast<unsigned>(*n)};
}

std::optional<std::string> CheckPart(const std::string& value) {
  if (ParsePart(value)) return std::nullopt;
  return "Invalid --part '" + value + "' (use K/N with 1 <= K <= N <= " +
         std::to_string(kMaxParts) + ").";
}

// Has a second role besides the check: ParseScanOptions compares a row's check with this function
// to see whether the value is a file name whose bytes must be kept. A row that uses another check
// gets the converted text. The message names three options because a check receives the value but
// not the option.
std::optional<std::string> CheckFileName(const std::string& value) {
  if (!value.empty()) return std::nullopt;
  return std::string("Missing file name for --output, --checkpoint or --summary.");
}

/// The lists of a --lists value, or none when a name is not one of
/// kRowListNames (each name as the rows spell it); `bad` is then the name.
std::optional<RowLists> ParseLists(std::string_view value, std::string* bad = nullptr) {
  RowLists lists;
  // Takes one name off the front in each round. "primes,ignored" yields "primes", is cut by 7
  // characters to "ignored", and ends there. Without a comma, find gives npos and substr takes all
  // that is left. An empty text or a trailing comma leaves an empty name, which is looked up like
  // the others.
  while (true) {
    const std::string_view name = value.substr(0, value.find(','));
    const auto* found = std::find(kRowListNames.begin(), kRowListNames.end(), name);
    if (found == kRowListNames.end()) {
      if (bad != nullptr) *bad = name;
      return std::nullopt;
    }
    // The place of a name in kRowListNames is its place in RowLists, so the two orders must agree.
    // Repeating a name sets the same place again.
    lists.set(static_cast<std::size_t>(found - kRowListNames.begin()));
    // Equal lengths mean that no comma was left. Otherwise the name is followed by one, so
    // removing one character more than the name stays within the text.
    if (name.size() == value.size()) return lists;
    value.remove_prefix(name.size() + 1);
  }
}

std::optional<std::string> CheckLists(const std::string& value) {
  std::string bad;
  if (ParseLists(value, &bad)) return std::nullopt;
  // The choices come from kRowListNames, so the message follows that table when a list is added or
  // renamed.
  std::string names;
  for (const std::string_view name : kRowListNames) names += (names.empty() ? "" : ", ") + std::string(name);
  return "Unknown list '" + bad + "' in --lists (use " + names + ", separated by commas).";
}

// The comparison is exact, so "JSONL" is refused here. FormatOption relies on that, as it takes
// any text other than "jsonl" for tsv.
std::optional<std::string> CheckFormat(const std::string& value) {
  if (value == "tsv" || value == "jsonl") return std::nullopt;
  return "Unknown format '" + value + "' (use tsv or jsonl).";
}

// "-" passes as a non-empty text. Like CheckFileName, this function also marks its option as one
// whose value keeps the bytes given.
std::optional<std::string> CheckNumbersFile(const std::string& value) {
  if (!value.empty()) return std::nullopt;
  return std::string("Missing file name for --numbers (- reads stdin).");
}

// The position is the index that ModeIndex returns and that --mode puts into cbCorvanic, so the
// order must be that of the control's list. The names must be lower case, because ModeIndex lowers
// only the typed text.
constexpr std::string_view kModeNames[] = {"auto", "all", "first"};

std::optional<std::string> CheckMode(const std::string& value) {
  if (ModeIndex(value)) return std::nullopt;
  return "Unknown mode '" + value + "' (use auto, all or first).";
}

std::optional<std::string> CheckFrom(const std::string& value) {
  // Parsed only to see whether it throws; the value is dropped and the row's apply parses the text
  // again.
  try {
    (void)platform::ParseNumber(value, platform::NumberFormat{});
    return std::nullopt;
  } catch (const platform::RunError&) {
    return "Not a number for --from: '" + value + "'.";
  }
}

/// Every option the command accepts, in the order of --help and of the
/// resume line. Options that set controls are applied in this order too,
/// after the range.
constexpr OptionRow kOptionTable[] = {
    {ScanOption::NoBase6, "no-base6", Kind::Flag, "",
     "Switch the Base 6 filter off (check by 2 and 5 instead).",
     [](ui::Form1& form, const std::string&) { form.ckBase6.setChecked(false); }},
    {ScanOption::NoFermat, "no-fermat", Kind::Flag, "", "Switch the Fermat test off.",
     [](ui::Form1& form, const std::string&) { form.ckFermat.setChecked(false); }},
    {ScanOption::Mode, "mode", Kind::Value, "auto|all|first",
     "How the Fermat bases are used (default auto).",
     [](ui::Form1& form, const std::string& value) {
       // CheckMode has already refused unknown names, so the test only keeps an empty result from
       // being dereferenced.
       if (const auto index = ModeIndex(value)) form.cbCorvanic.setListIndex(*index);
     },
     CheckMode},
    {ScanOption::Bases, "bases", Kind::Value, "TEXT", "Number of bases (default 10).",
     [](ui::Form1& form, const std::string& value) { form.txBases.setText(value); }},
    {ScanOption::Certify, "certify", Kind::Flag, "",
     "Certify by trial division (END of at most 12 characters).",
     [](ui::Form1& form, const std::string&) { form.ckCertify.setChecked(true); }},
    {ScanOption::NoLogb, "no-logb", Kind::Flag, "", "Switch LogB sampling off.",
     [](ui::Form1& form, const std::string&) { form.ckLog.setChecked(false); }},
    {ScanOption::Logb, "logb", Kind::Value, "TEXT", "Base of the LogB logarithm, or e (default 5).",
     [](ui::Form1& form, const std::string& value) { form.txLogB.setText(value); }},
    {ScanOption::Logx, "logx", Kind::Value, "TEXT",
     "Multiplier or power of the LogB bound (default ^2).",
     [](ui::Form1& form, const std::string& value) { form.txLogx.setText(value); }},
    {ScanOption::Root, "root", Kind::Flag, "", "Switch Root sampling on.",
     [](ui::Form1& form, const std::string&) { form.ckCube.setChecked(true); }},
    {ScanOption::Exp, "exp", Kind::Value, "TEXT", "Root exponent (default 3).",
     [](ui::Form1& form, const std::string& value) { form.txExp.setText(value); }},
    {ScanOption::Window, "window", Kind::Value, "TEXT",
     "Root window, two values with a hyphen (default .75-1.25).",
     [](ui::Form1& form, const std::string& value) { form.txCubeRoot.setText(value); }},
    {ScanOption::Jobs, "jobs", Kind::Value, "N|all",
     "Workers scanning chunks of the range at once (default all: the CPUs given).", nullptr,
     CheckJobs, true, false},
    {ScanOption::Part, "part", Kind::Value, "K/N",
     "Scan only the K-th of N nearly equal parts of the range.", nullptr, CheckPart},
    {ScanOption::Output, "output", Kind::Value, "FILE",
     "Write the rows to FILE instead of stdout (with --from: after its rows).", nullptr,
     CheckFileName},
    {ScanOption::Checkpoint, "checkpoint", Kind::Value, "CKPT",
     "Keep a checkpoint in CKPT (needs --output); run again to continue.", nullptr, CheckFileName,
     true, false},
    {ScanOption::Summary, "summary", Kind::Value, "FILE",
     "Write the counts, the time and the exit reason as JSON to FILE.", nullptr, CheckFileName,
     true, false},
    {ScanOption::Numbers, "numbers", Kind::Value, "FILE",
     "Test each number of FILE (one a line; - for stdin) as START alone.",
     nullptr,
     CheckNumbersFile},
    {ScanOption::Lists, "lists", Kind::Value, "LIST,...",
     "Write only the rows of these lists (names below); all are counted.",
     nullptr, CheckLists},
    {ScanOption::Format, "format", Kind::Value, "tsv|jsonl",
     "Rows as <list><TAB><row> (the default) or one JSON object a line.", nullptr,
     CheckFormat},
    {ScanOption::From, "from", Kind::Value, "N",
     "Continue a run at N (the resume line sets it).",
     [](ui::Form1& form, const std::string& value) {
       // Sets the run's state directly rather than a control. ApplyOptions has filled in the range
       // before this runs.
       form.state.fromN = platform::ParseNumber(value, form.platform().numberFormat());
     },
     CheckFrom, false},
    {ScanOption::Quiet, "quiet", Kind::Flag, "", "Print no rows, only the summary."},
    {ScanOption::Help, "help", Kind::Flag, "", "Show this help.", nullptr, nullptr, false, false},
    {ScanOption::Version, "version", Kind::Flag, "", "Show the version.", nullptr, nullptr, false,
     false},
};

// Catches a ScanOption added without a row, or a row too many. It compares counts, not order:
// values are stored by enum value while the functions below walk the table, so it is the table's
// order that shows in the output.
static_assert(std::size(kOptionTable) == static_cast<std::size_t>(ScanOption::kCount),
              "one row per option");

// Matches the whole name exactly, with no abbreviations and no folding of case: "out" does not
// find "output". The pointer is into the constant table and stays valid; null means that no option
// has this name.
const OptionRow* FindRow(std::string_view name) {
  for (const OptionRow& row : kOptionTable) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

/// "-5", "-.5", "-,5": a number below zero, which is a position, not an option.
bool LooksNegative(std::string_view arg) {
  // Only the character after the dash is looked at, so "-5x" is a position as well. This works as
  // long as no option name starts with a digit, a point or a comma.
  return arg.size() >= 2 && arg[0] == '-' &&
         ((arg[1] >= '0' && arg[1] <= '9') || arg[1] == '.' || arg[1] == ',');
}

}  // namespace

// Ignores the case of the typed name: "First" gives 2. The result doubles as the validity test in
// CheckMode.
std::optional<int> ModeIndex(std::string_view name) {
  for (int i = 0; i < 3; ++i) {
    const std::string_view mode = kModeNames[i];
    // The lengths are compared first because std::equal reads as many characters from the mode as
    // the name has, and would run past the end of a shorter mode.
    if (name.size() == mode.size() &&
        std::equal(name.begin(), name.end(), mode.begin(), [](char a, char b) {
          // tolower is undefined for negative values, which a plain char can hold for bytes above
          // 127; the cast prevents that.
          return std::tolower(static_cast<unsigned char>(a)) == b;
        })) {
      return i;
    }
  }
  return std::nullopt;
}

// The reading rules: "--name" and "-name" are the same option; a value
// follows "=" or is the next argument, whatever it looks like; "--" ends the
// options; "-" and negative numbers are positions. Unknown names are all
// reported together, unless a value is missing or unexpected, which is
// reported instead (the last such problem).
std::optional<std::string> ParseScanOptions(const std::vector<std::string>& rawArgs,
                                            ScanOptions& options) {
  // args[i] and rawArgs[i] are the same argument, converted and as given. The loop decides on the
  // converted one and goes back to the raw one for file names, so the two must keep the same
  // indexes.
  std::vector<std::string> args;
  for (const std::string& arg : rawArgs) args.push_back(ArgumentText(arg));

  std::vector<std::string> positions;
  std::vector<std::string> unknown;
  std::optional<std::string> valueProblem;
  bool onlyPositions = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The length test lets an empty argument and a lone "-" through as positions, and also guards
    // the read of arg[0].
    if (onlyPositions || arg.size() < 2 || arg[0] != '-' || LooksNegative(arg)) {
      positions.push_back(arg);
      continue;
    }
    // A second "--" never gets here: the test above has already taken it as a position.
    if (arg == "--") {
      onlyPositions = true;
      continue;
    }
    // Views into args, which does not change during the loop. Only two dashes are removed at most,
    // so "---jobs" becomes "-jobs" and is reported as unknown.
    const std::string_view spelled = std::string_view(arg).substr(arg.starts_with("--") ? 2 : 1);
    // "--mode=first" gives 4 here, the name "mode" and the value "first". Without "=", assign is
    // npos and the name is the whole text. Later "=" signs stay in the value.
    const std::size_t assign = spelled.find('=');
    const std::string_view name = spelled.substr(0, assign);
    const OptionRow* row = FindRow(name);
    if (row == nullptr) {
      // Whether an unknown option takes a value cannot be told, so a word after it is read on its
      // own in the next round. That does no harm, since the unknown name is reported before
      // positions are looked at.
      unknown.emplace_back(name);
      continue;
    }
    // A file name keeps the bytes it was given: two names that differ only
    // in bytes that are not UTF-8 name two files.
    const bool fileName = row->check == CheckFileName || row->check == CheckNumbersFile;
    std::string value;
    if (row->kind == Kind::Value) {
      if (assign != std::string_view::npos) {
        // The name before "=" is ASCII, so "=" is at the same place in
        // the bytes as given.
        value = fileName ? rawArgs[i].substr(rawArgs[i].find('=') + 1)
                         : std::string(spelled.substr(assign + 1));
      } else if (i + 1 < args.size()) {
        // Steps over the value so that it is not read again as an option or a position; `arg`
        // still refers to the option.
        ++i;
        value = fileName ? rawArgs[i] : args[i];
      } else {
        // Reached only when the option is the last argument, so this problem replaces an
        // unexpected value noted earlier.
        valueProblem = "Missing value after '" + arg + "'.";
        continue;
      }
    } else if (assign != std::string_view::npos) {
      // Cut at "=", so "--quiet=1" is reported as '--quiet', without the value.
      valueProblem = "Unexpected value after '" + arg.substr(0, arg.find('=')) + "'.";
      continue;
    }
    // A flag stores an empty text, and its presence is what counts. A later use overwrites an
    // earlier one before any check runs, so "--jobs=0 --jobs=4" is accepted as 4.
    options.given[ScanOptions::Index(row->option)] = std::move(value);
  }
  if (valueProblem) return valueProblem;
  if (unknown.size() == 1) return "Unknown option '" + unknown.front() + "'.";
  if (unknown.size() > 1) {
    std::string names;
    for (const std::string& name : unknown) names += (names.empty() ? "" : ", ") + name;
    return "Unknown options: " + names + ".";
  }

  // Decided before the values are checked, so "--help --jobs=0" still shows the help, and --help
  // wins over --version. Unknown names and missing values have been reported by now.
  if (options.isSet(ScanOption::Help)) {
    options.action = ScanAction::Help;
    return std::nullopt;
  }
  if (options.isSet(ScanOption::Version)) {
    options.action = ScanAction::Version;
    return std::nullopt;
  }
  // Goes in table order, not in the order typed: with "--from=x --jobs=0" the problem with --jobs
  // is the one returned.
  for (const OptionRow& row : kOptionTable) {
    const auto& value = options.value(row.option);
    if (value && row.check) {
      if (auto problem = row.check(*value)) return problem;
    }
  }
  if (options.isSet(ScanOption::Checkpoint) && !options.isSet(ScanOption::Output)) {
    return std::string(
        "--checkpoint needs --output=FILE: the checkpoint records how much of it holds finished "
        "rows.");
  }
  // With --numbers the command has no range. This branch returns before START is asked for,
  // leaving start empty and end unset.
  if (const auto& numbers = options.value(ScanOption::Numbers)) {
    if (!positions.empty()) {
      return "--numbers takes the numbers from " + (*numbers == "-" ? std::string("stdin") : "its file") +
             ", not from the command line: '" + positions[0] + "'.";
    }
    if (options.isSet(ScanOption::From) || options.isSet(ScanOption::Part)) {
      return std::string("--numbers does not go with --from or --part (a checkpoint continues it).");
    }
    if (*numbers == "-" && options.isSet(ScanOption::Checkpoint)) {
      return std::string("--checkpoint needs --numbers=FILE: stdin cannot be read again.");
    }
    return std::nullopt;
  }
  if (positions.empty()) return std::string("Missing START.");
  if (positions.size() > 2) return "Too many numbers: '" + positions[2] + "' after START and END.";
  // Kept as text; nothing here tests that START or END is a number.
  options.start = positions[0];
  if (positions.size() == 2) options.end = positions[1];
  return std::nullopt;
}

std::string ScanUsage(const std::string& program) {
  std::string text = "Usage: " + program +
                     " scan [OPTIONS] START [END]\n"
                     "Tests the whole numbers from START to END (or START alone) and prints\n"
                     "every filed row as <list><TAB><row>, list one of primes, composites,\n"
                     "ignored, resistant, pseudoprimes; a single number also prints its verdict.\n"
                     "Ctrl+C, SIGTERM or SIGHUP finishes the number under test and prints how\n"
                     "to resume; a second one ends at once without the number under test.\n\n"
                     "Options:\n";
  for (const OptionRow& row : kOptionTable) {
    std::string spelling = "  --" + std::string(row.name);
    if (row.kind == Kind::Value) spelling += "=" + std::string(row.valueName);
    // Help texts line up at column 26. "  --mode=auto|all|first" has 23 characters and gets three
    // spaces. A spelling of 26 or more would touch its help text, so it gets one space instead.
    if (spelling.size() < 26) {
      spelling.resize(26, ' ');
    } else {
      spelling += ' ';
    }
    text += spelling + std::string(row.help) + "\n";
  }
  text +=
      "\n--lists takes primes, composites, ignored, resistant, pseudoprimes and\n"
      "verdict, separated by commas. --format=jsonl writes a row as\n"
      "{\"list\": LIST, \"number\": \"N\", \"row\": TEXT} and a verdict as\n"
      "{\"verdict\": TEXT, \"number\": \"N\"}. --numbers gives every line of FILE\n"
      "the rows of 'scan N' in input order; blank lines and # comments are\n"
      "skipped, and a line that is not a number ends the run (status 1).\n"
      "\n--jobs=all counts the CPUs this process may use: those of its affinity mask\n"
      "(taskset, srun --cpus-per-task) within its cgroup's CPU quota (containers,\n"
      "systemd's CPUQuota), at least 1.\n"
      "With --jobs above 1 the range is cut into chunks that the workers scan at\n"
      "once; the rows are written in the order of the numbers, the same bytes as\n"
      "one worker. The outputs of --part=1/N .. --part=N/N, joined in order, are\n"
      "the output of the whole range. With --output and --checkpoint, a run that\n"
      "is killed goes on where its checkpoint stands when the same command is\n"
      "run again.\n";
  text +=
      "\nExit status: 0 done, 1 the run ended with an error or the results could\n"
      "not be written, 2 bad arguments, 128 + the signal when interrupted (130\n"
      "Ctrl+C, 143 SIGTERM, 129 SIGHUP).\n";
  return text;
}

// The texts of options without a check, such as --bases or --window, reach their controls exactly
// as typed.
void ApplyOptions(ui::Form1& form, const ScanOptions& options) {
  // txEnd's handler may uncheck ckCertify, so the range goes in first.
  form.txStart.setText(options.start);
  // An END left out is written as an empty text, so whatever txEnd held before does not stay as
  // the end of the range.
  form.txEnd.setText(options.end.value_or(""));
  for (const OptionRow& row : kOptionTable) {
    const auto& value = options.value(row.option);
    if (value && row.apply) row.apply(form, *value);
  }
}

std::vector<std::string> ResumeArguments(const ScanOptions& options, const std::string& from) {
  std::vector<std::string> words;
  for (const OptionRow& row : kOptionTable) {
    const auto& value = options.value(row.option);
    std::string word = "--" + std::string(row.name);
    // Tested before the value, because the resume line needs --from even when the command had
    // none. Resuming "--quiet --jobs=4" at 1001 gives --jobs=4, --from=1001, --quiet. The words
    // carry neither START and END nor any shell quoting.
    if (row.option == ScanOption::From) {
      words.push_back(word + "=" + from);
    } else if (value && row.resumed) {
      words.push_back(row.kind == Kind::Value ? word + "=" + *value : word);
    }
  }
  return words;
}

// Table order makes the result independent of how the command was typed: "--quiet --jobs=4
// --mode=all" and "--mode=all --quiet" both give --mode=all, --quiet.
std::vector<std::string> RowArguments(const ScanOptions& options) {
  std::vector<std::string> words;
  for (const OptionRow& row : kOptionTable) {
    const auto& value = options.value(row.option);
    if (!value || !row.decidesRows) continue;
    const std::string word = "--" + std::string(row.name);
    words.push_back(row.kind == Kind::Value ? word + "=" + *value : word);
  }
  return words;
}

// Leaves nothing out, unlike the two functions above: --jobs and --checkpoint are listed, and
// --from keeps the value that was typed.
std::vector<std::string> OptionArguments(const ScanOptions& options) {
  std::vector<std::string> words;
  for (const OptionRow& row : kOptionTable) {
    const auto& value = options.value(row.option);
    if (!value) continue;
    const std::string word = "--" + std::string(row.name);
    words.push_back(row.kind == Kind::Value ? word + "=" + *value : word);
  }
  return words;
}

// Returns bare members with no braces and no comma at either end, so the caller encloses them and
// joins on its own. Typed texts go through the JSON helpers, while null and the worker count are
// written as they are.
std::string SummaryCommandKeys(const ScanOptions& options, int workers) {
  std::string json = "\"version\": ";
  AppendJsonString(json, CORVANIC_VERSION);
  json += ", \"start\": ";
  AppendJsonString(json, options.start);
  json += ", \"end\": ";
  if (options.end) {
    AppendJsonString(json, *options.end);
  } else {
    json += "null";
  }
  json += ", \"options\": ";
  AppendJsonStrings(json, OptionArguments(options));
  return json + ", \"workers\": " + std::to_string(workers);
}

// An accepted value is from 1 to 1024, so the cast keeps it, and 0 can only mean that no number
// was chosen.
int JobsOption(const ScanOptions& options) {
  const auto& value = options.value(ScanOption::Jobs);
  if (!value || *value == "all") return 0;
  return static_cast<int>(ParseWhole(*value).value_or(0));
}

RowLists ListsOption(const ScanOptions& options) {
  const auto& value = options.value(ScanOption::Lists);
  if (!value) return AllRowLists();
  return ParseLists(*value).value_or(AllRowLists());
}

RowFormat FormatOption(const ScanOptions& options) {
  const auto& value = options.value(ScanOption::Format);
  return value && *value == "jsonl" ? RowFormat::Jsonl : RowFormat::Tsv;
}

// K counts from 1, so {0, 0} cannot be mistaken for a real part.
std::pair<unsigned, unsigned> PartOption(const ScanOptions& options) {
  const auto& value = options.value(ScanOption::Part);
  if (!value) return {0, 0};
  return ParsePart(*value).value_or(std::pair<unsigned, unsigned>{0, 0});
}

}  // namespace headless
