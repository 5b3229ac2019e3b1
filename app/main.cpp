// CorvanicTest: the window by default; `corvanictest scan ...` runs the same
// engine without a display. --help and --version need no display either;
// the window takes no arguments, so any other is a usage error (status 2),
// not a window that opens in spite of a mistyped command.
// The window needs one: without any (no DISPLAY, WAYLAND_DISPLAY or
// QT_QPA_PLATFORM), or when Qt cannot open the one named, the program says
// so in one line and ends with status 1 instead of Qt's abort.

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "desktop/DesktopApp.h"
#include "headless/HeadlessPlatform.h"
#include "headless/MessageText.h"
#include "headless/ScanCommand.h"

namespace {

/// The scan's stop signals are caught from the program's first moment: this
/// runs before the libraries' own start-up code (some milliseconds of it),
/// so that a SIGTERM sent right after the start still ends the run with a
/// resume line. The window keeps the default handling.
void CatchScanSignalsFirst(int argc, char** argv, char**) {
  if (argc >= 2 && std::strcmp(argv[1], "scan") == 0) headless::HeadlessPlatform::InstallStopHandlers();
}
[[gnu::used, gnu::section(".preinit_array")]] void (*const kCatchScanSignalsFirst)(int, char**, char**) =
    CatchScanSignalsFirst;

constexpr int kExitNoDisplay = 1;
constexpr int kExitUsage = 2;

std::string NoDisplayLine(const char* program) {
  return std::string(program) + ": cannot open the window without a display; run it under 'xvfb-run -a " +
         program + "', or use '" + program + " scan' on the terminal\n";
}

const char* programName = "corvanictest";
QtMessageHandler qtHandler = nullptr;

/// Qt ends the program with a fatal message when no platform plugin can
/// start (a display that does not answer, a platform that is missing).
void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg && text.contains(QStringLiteral("platform plugin"))) {
    std::fputs(NoDisplayLine(programName).c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(kExitNoDisplay);
  }
  qtHandler(type, context, text);
}

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

bool HasDisplay() { return Set("QT_QPA_PLATFORM") || Set("DISPLAY") || Set("WAYLAND_DISPLAY"); }

std::string Usage(const std::string& program) {
  return "Usage: " + program + "\n       " + program + " scan [OPTIONS] START [END]\n       " +
         program + " --help | --version\n" +
         "Without arguments, opens the CorvanicTest window (needs a display; without\n"
         "one, run it under 'xvfb-run -a " + program + "').\n" +
         "'scan' tests the numbers from START to END on the terminal and prints the\n"
         "result rows; '" + program + " scan --help' lists its options.\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 0) programName = argv[0];
  if (argc >= 2 && std::strcmp(argv[1], "scan") == 0) return headless::RunScanCommand(argc, argv);
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    return headless::PrintText(Usage(programName));
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    return headless::PrintText(headless::VersionLine() + "\n");
  }
  if (argc >= 2) {
    // The first word that is not the one option given alone.
    const bool alone = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
                       std::strcmp(argv[1], "--version") == 0;
    const std::string program = headless::Escaped(programName);
    std::fprintf(stderr,
                 "%s: unknown argument '%s'; the window takes no arguments\n"
                 "Try '%s --help' for more information.\n",
                 program.c_str(), headless::Escaped(argv[alone ? 2 : 1]).c_str(), program.c_str());
    return kExitUsage;
  }
  if (!HasDisplay()) {
    std::fputs(NoDisplayLine(programName).c_str(), stderr);
    return kExitNoDisplay;
  }
  qtHandler = qInstallMessageHandler(OnQtMessage);
  return desktop::RunDesktop(argc, argv);
}
