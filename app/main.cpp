// SPDX-License-Identifier: GPL-3.0-or-later
// CorvanicTest: the window by default; `corvanictest scan ...` runs the same
// engine without a display. --help and --version need no display either;
// the window takes no arguments, so any other is a usage error (status 2),
// not a window that opens in spite of a mistyped command.
// The window needs one: without any (no DISPLAY, WAYLAND_DISPLAY or
// QT_QPA_PLATFORM), or when Qt cannot open the one named, the program says
// so in one line and ends with status 1 instead of Qt's abort.
// The program itself does not link Qt: the window is a module in the
// program's private library folder (WindowEntry.h), loaded only to open it.

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "WindowEntry.h"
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

/// The folder of the running program's file (links resolved), with a
/// trailing slash; empty when the system cannot say.
std::string ProgramFolder() {
  std::string path(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(length));
  return path.substr(0, path.rfind('/') + 1);
}

/// Loads the window module and runs the window. The module is where the
/// install put it, CORVANIC_WINDOW_MODULE relative to the program's folder;
/// in the build tree it is CORVANIC_BUILD_WINDOW_MODULE beside the program.
int RunWindow(int argc, char** argv) {
  const std::string folder = ProgramFolder();
  std::string tried;
  for (const char* place : {CORVANIC_WINDOW_MODULE, CORVANIC_BUILD_WINDOW_MODULE}) {
    const std::string path = folder + place;
    if (access(path.c_str(), F_OK) != 0) {
      tried += (tried.empty() ? "" : ", ") + path;
      continue;
    }
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* entry = module != nullptr ? dlsym(module, CORVANIC_WINDOW_ENTRY) : nullptr;
    if (entry == nullptr) {
      const char* why = dlerror();
      std::fprintf(stderr, "%s: cannot load the window: %s\n", headless::Escaped(programName).c_str(),
                   headless::Escaped(why != nullptr ? why : path + ": no window entry").c_str());
      return kExitNoDisplay;
    }
    return reinterpret_cast<CorvanicWindowEntry>(entry)(argc, argv, NoDisplayLine(programName).c_str(),
                                                        kExitNoDisplay);
  }
  std::fprintf(stderr, "%s: cannot open the window: its module is missing (%s)\n",
               headless::Escaped(programName).c_str(), headless::Escaped(tried).c_str());
  return kExitNoDisplay;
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
  return RunWindow(argc, argv);
}
