// SPDX-License-Identifier: GPL-3.0-or-later
// The window module: Qt, the desktop and its copy of the engine, behind one
// entry that the program calls to open the window (WindowEntry.h).

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "WindowEntry.h"
#include "desktop/DesktopApp.h"

namespace {

std::string noDisplay;
int noDisplayStatus = 1;
QtMessageHandler qtHandler = nullptr;

/// Qt ends the program with a fatal message when no platform plugin can
/// start (a display that does not answer, a platform that is missing).
void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg && text.contains(QStringLiteral("platform plugin"))) {
    std::fputs(noDisplay.c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(noDisplayStatus);
  }
  qtHandler(type, context, text);
}

}  // namespace

extern "C" [[gnu::visibility("default")]] int corvanictest_run_window(int argc, char** argv,
                                                                       const char* noDisplayLine,
                                                                       int exitNoDisplay) {
  noDisplay = noDisplayLine;
  noDisplayStatus = exitNoDisplay;
  qtHandler = qInstallMessageHandler(OnQtMessage);
  return desktop::RunDesktop(argc, argv);
}

// The program looks the entry up by its name and calls it with its type.
static_assert(std::string_view(CORVANIC_WINDOW_ENTRY) == "corvanictest_run_window");
[[maybe_unused]] static constexpr CorvanicWindowEntry kEntryHasTheDeclaredType = &corvanictest_run_window;
