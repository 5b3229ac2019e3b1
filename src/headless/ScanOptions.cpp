#include "headless/ScanOptions.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>

namespace headless {

namespace {

/// Marks an argument that looks like a negative number ("-5", "-.5"), so
/// that the parser takes it for a value or a position, not for options.
const QChar kNumberMark(0x0001);

bool LooksNegative(const std::string& arg) {
  return arg.size() >= 2 && arg[0] == '-' &&
         ((arg[1] >= '0' && arg[1] <= '9') || arg[1] == '.' || arg[1] == ',');
}

std::string Unmark(const QString& text) {
  QString plain = text;
  if (plain.startsWith(kNumberMark)) plain.remove(0, 1);
  return plain.toStdString();
}

enum class Kind { Flag, Value };

constexpr std::uint64_t kMaxJobs = 1024;
constexpr std::uint64_t kMaxParts = 1000000;

/// A whole number of plain digits, at most 9 of them.
std::optional<std::uint64_t> ParseWhole(const std::string& text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

struct OptionRow {
  const char* name;
  Kind kind;
  const char* valueName;
  const char* help;
};

/// Every spelling the command accepts.
constexpr OptionRow kOptionTable[] = {
    {"no-base6", Kind::Flag, "", "Switch the Base 6 filter off (check by 2 and 5 instead)."},
    {"no-fermat", Kind::Flag, "", "Switch the Fermat test off."},
    {"mode", Kind::Value, "auto|all|first", "How the Fermat bases are used (default auto)."},
    {"bases", Kind::Value, "TEXT", "Number of bases (default 10)."},
    {"certify", Kind::Flag, "", "Certify by trial division (END of at most 12 characters)."},
    {"no-logb", Kind::Flag, "", "Switch LogB sampling off."},
    {"logb", Kind::Value, "TEXT", "Base of the LogB logarithm, or e (default 5)."},
    {"logx", Kind::Value, "TEXT", "Multiplier or power of the LogB bound (default ^2)."},
    {"root", Kind::Flag, "", "Switch Root sampling on."},
    {"exp", Kind::Value, "TEXT", "Root exponent (default 3)."},
    {"window", Kind::Value, "TEXT", "Root window, two values with a hyphen (default .75-1.25)."},
    {"quiet", Kind::Flag, "", "Print no rows, only the summary."},
    {"jobs", Kind::Value, "N|all", "Workers scanning in parallel (default all: one per core)."},
    {"part", Kind::Value, "K/N", "Scan only the K-th of N nearly equal parts of the range."},
    {"from", Kind::Value, "NUMBER", "Begin at this number of the range (a resume point)."},
    {"output", Kind::Value, "FILE", "Write the rows to FILE instead of stdout."},
    {"checkpoint", Kind::Value, "CKPT", "Keep a checkpoint in CKPT; run again to continue."},
    {"summary", Kind::Value, "FILE", "Write counts, time and exit reason as JSON to FILE."},
    {"help", Kind::Flag, "", "Show this help."},
    {"version", Kind::Flag, "", "Show the version."},
};

}  // namespace

std::optional<std::string> ParseScanOptions(const std::vector<std::string>& args,
                                            ScanOptions& options) {
  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  for (const OptionRow& row : kOptionTable) {
    if (row.kind == Kind::Flag) {
      parser.addOption(QCommandLineOption(QString::fromUtf8(row.name), QString::fromUtf8(row.help)));
    } else {
      parser.addOption(QCommandLineOption(QString::fromUtf8(row.name), QString::fromUtf8(row.help),
                                          QString::fromUtf8(row.valueName)));
    }
  }

  QStringList list{QStringLiteral("scan")};  // the parser skips the first word
  for (const std::string& arg : args) {
    QString text = QString::fromLocal8Bit(arg.data(), static_cast<qsizetype>(arg.size()));
    // An argument that already begins with the mark gets one more, so that
    // Unmark takes off exactly the one added here.
    if (LooksNegative(arg) || text.startsWith(kNumberMark)) text.prepend(kNumberMark);
    list << text;
  }
  if (!parser.parse(list)) return parser.errorText().toStdString();

  if (parser.isSet(QStringLiteral("help"))) {
    options.action = ScanAction::Help;
    return std::nullopt;
  }
  if (parser.isSet(QStringLiteral("version"))) {
    options.action = ScanAction::Version;
    return std::nullopt;
  }

  options.noBase6 = parser.isSet(QStringLiteral("no-base6"));
  options.noFermat = parser.isSet(QStringLiteral("no-fermat"));
  options.certify = parser.isSet(QStringLiteral("certify"));
  options.noLogb = parser.isSet(QStringLiteral("no-logb"));
  options.root = parser.isSet(QStringLiteral("root"));
  options.quiet = parser.isSet(QStringLiteral("quiet"));

  if (parser.isSet(QStringLiteral("mode"))) {
    const std::string typed = Unmark(parser.value(QStringLiteral("mode")));
    const QString mode = QString::fromStdString(typed);
    int index = -1;
    const char* names[] = {"auto", "all", "first"};
    for (int i = 0; i < 3; ++i) {
      if (mode.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0) index = i;
    }
    if (index < 0) return "Unknown mode '" + typed + "' (use auto, all or first).";
    options.mode = index;
  }
  auto value = [&](const char* name, std::optional<std::string>& field) {
    if (parser.isSet(QString::fromUtf8(name))) field = Unmark(parser.value(QString::fromUtf8(name)));
  };
  value("bases", options.bases);
  value("logb", options.logb);
  value("logx", options.logx);
  value("exp", options.exp);
  value("window", options.window);
  value("from", options.from);

  if (parser.isSet(QStringLiteral("jobs"))) {
    const std::string typed = Unmark(parser.value(QStringLiteral("jobs")));
    if (typed == "all") {
      options.jobs = 0;
    } else {
      const auto jobs = ParseWhole(typed);
      if (!jobs || *jobs < 1 || *jobs > kMaxJobs) {
        return "Invalid --jobs '" + typed + "' (use a whole number from 1 to " +
               std::to_string(kMaxJobs) + ", or all).";
      }
      options.jobs = static_cast<int>(*jobs);
    }
  }
  if (parser.isSet(QStringLiteral("part"))) {
    const std::string typed = Unmark(parser.value(QStringLiteral("part")));
    const std::size_t slash = typed.find('/');
    const auto k = slash == std::string::npos ? std::nullopt : ParseWhole(typed.substr(0, slash));
    const auto n = slash == std::string::npos ? std::nullopt : ParseWhole(typed.substr(slash + 1));
    if (!k || !n || *n < 1 || *n > kMaxParts || *k < 1 || *k > *n) {
      return "Invalid --part '" + typed + "' (use K/N with 1 <= K <= N <= " +
             std::to_string(kMaxParts) + ").";
    }
    options.partK = static_cast<unsigned>(*k);
    options.partN = static_cast<unsigned>(*n);
  }
  auto path = [&](const char* name, std::string& field) -> std::optional<std::string> {
    if (!parser.isSet(QString::fromUtf8(name))) return std::nullopt;
    field = Unmark(parser.value(QString::fromUtf8(name)));
    if (field.empty()) return std::string("Missing file name for --") + name + ".";
    return std::nullopt;
  };
  for (auto [name, field] : {std::pair<const char*, std::string*>{"output", &options.output},
                             {"checkpoint", &options.checkpoint},
                             {"summary", &options.summary}}) {
    if (auto problem = path(name, *field)) return problem;
  }
  if (!options.checkpoint.empty() && options.output.empty()) {
    return std::string("--checkpoint needs --output=FILE: the checkpoint records how much of it "
                       "holds finished rows.");
  }

  const QStringList positions = parser.positionalArguments();
  if (positions.isEmpty()) return std::string("Missing START.");
  if (positions.size() > 2) {
    return "Too many numbers: '" + Unmark(positions[2]) + "' after START and END.";
  }
  options.start = Unmark(positions[0]);
  if (positions.size() == 2) options.end = Unmark(positions[1]);
  return std::nullopt;
}

std::string ScanUsage(const std::string& program) {
  std::string text = "Usage: " + program +
                     " scan [OPTIONS] START [END]\n"
                     "Tests the whole numbers from START to END (or START alone) and prints\n"
                     "every filed row as <list><TAB><row>, list one of primes, composites,\n"
                     "ignored, resistant, pseudoprimes; a single number also prints its verdict.\n"
                     "Ctrl+C finishes the number under test and prints how to resume.\n\n"
                     "Options:\n";
  for (const OptionRow& row : kOptionTable) {
    std::string spelling = std::string("  --") + row.name;
    if (row.kind == Kind::Value) spelling += std::string("=") + row.valueName;
    if (spelling.size() < 26) spelling.resize(26, ' ');
    else spelling += ' ';
    text += spelling + row.help + "\n";
  }
  text +=
      "\nWith --jobs above 1 the range is cut into chunks that the workers scan at\n"
      "once; the rows are written in the order of the numbers, the same bytes as\n"
      "one worker. The outputs of --part=1/N .. --part=N/N, joined in order, are\n"
      "the output of the whole range. With --output and --checkpoint, a run that\n"
      "is killed continues where its checkpoint stands when started again with\n"
      "the same command.\n"
      "\nExit status: 0 done, 1 the run ended with an error, 2 bad arguments,\n"
      "130 interrupted.\n";
  return text;
}

std::vector<std::string> OptionArguments(const ScanOptions& options) {
  std::vector<std::string> words;
  if (options.noBase6) words.emplace_back("--no-base6");
  if (options.noFermat) words.emplace_back("--no-fermat");
  if (options.mode) {
    const char* names[] = {"auto", "all", "first"};
    words.push_back(std::string("--mode=") + names[*options.mode]);
  }
  if (options.bases) words.push_back("--bases=" + *options.bases);
  if (options.certify) words.emplace_back("--certify");
  if (options.noLogb) words.emplace_back("--no-logb");
  if (options.logb) words.push_back("--logb=" + *options.logb);
  if (options.logx) words.push_back("--logx=" + *options.logx);
  if (options.root) words.emplace_back("--root");
  if (options.exp) words.push_back("--exp=" + *options.exp);
  if (options.window) words.push_back("--window=" + *options.window);
  if (options.quiet) words.emplace_back("--quiet");
  if (options.from) words.push_back("--from=" + *options.from);
  if (options.jobs != 0) words.push_back("--jobs=" + std::to_string(options.jobs));
  if (options.partN != 0) {
    words.push_back("--part=" + std::to_string(options.partK) + "/" + std::to_string(options.partN));
  }
  if (!options.output.empty()) words.push_back("--output=" + options.output);
  if (!options.checkpoint.empty()) words.push_back("--checkpoint=" + options.checkpoint);
  if (!options.summary.empty()) words.push_back("--summary=" + options.summary);
  return words;
}

std::string ShellQuote(const std::string& word) {
  if (!word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                              "0123456789_./=:,+-^%@") == std::string::npos) {
    return word;
  }
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace headless
