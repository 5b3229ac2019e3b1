#pragma once
// The options of `corvanictest scan`, read from the command line into a
// plain struct before anything runs. An option left out keeps the window's
// own default, so only the options given are applied to the window.
//
// To add an option: a field here, a row in the option table of
// ScanOptions.cpp, its use in ApplyOptions (ScanCommand.cpp) and its form in
// ResumeCommand.

#include <optional>
#include <string>
#include <vector>

namespace headless {

enum class ScanAction { Scan, Help, Version };

struct ScanOptions {
  ScanAction action = ScanAction::Scan;
  std::string start;  ///< text for txStart (may be empty)
  std::string end;    ///< text for txEnd; empty when END is left out

  bool noBase6 = false;   ///< uncheck ckBase6
  bool noFermat = false;  ///< uncheck ckFermat
  bool certify = false;   ///< check ckCertify
  bool noLogb = false;    ///< uncheck ckLog
  bool root = false;      ///< check ckCube
  bool quiet = false;     ///< print no rows, only the summary
  std::optional<int> mode;             ///< cbCorvanic index: 0 Auto, 1 All, 2 First
  std::optional<std::string> bases;    ///< txBases
  std::optional<std::string> logb;     ///< txLogB
  std::optional<std::string> logx;     ///< txLogx
  std::optional<std::string> exp;      ///< txExp
  std::optional<std::string> window;   ///< txCubeRoot

  // How the scan runs and where its results go; these change no row.
  int jobs = 0;                ///< workers; 0 for one per core
  unsigned partK = 0;          ///< --part=K/N: scan the K-th (1-based) of N parts; 0 for all
  unsigned partN = 0;
  std::optional<std::string> from;  ///< resume point: scan from this number of the range on
  std::string output;          ///< rows to this file instead of stdout
  std::string checkpoint;      ///< checkpoint file (needs output)
  std::string summary;         ///< JSON summary to this file
};

/// Reads the arguments after "scan". Returns the problem, quoting what was
/// typed, when they do not make a scan command.
[[nodiscard]] std::optional<std::string> ParseScanOptions(const std::vector<std::string>& args,
                                                          ScanOptions& options);

/// The usage text of --help.
[[nodiscard]] std::string ScanUsage(const std::string& program);

/// The option arguments that repeat the given options (for the resume line).
[[nodiscard]] std::vector<std::string> OptionArguments(const ScanOptions& options);

/// A word quoted for a POSIX shell when it needs it.
[[nodiscard]] std::string ShellQuote(const std::string& word);

}  // namespace headless
