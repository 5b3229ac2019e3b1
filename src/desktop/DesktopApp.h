#pragma once
// The desktop program: the window over Form1.

#include "desktop/MainWindow.h"
#include "desktop/QtPlatform.h"
#include "ui/Form1.h"

namespace desktop {

/// The application's look, once the QApplication exists: its name, the
/// Fusion style, the icon and the window's font.
void SetUpApplication();

/// One window and what it runs on: the Qt platform, Form1 after its load
/// handling, and the window over it (not yet shown).
struct Session {
  Session() { form.Load(); }

  QtPlatform platform;
  ui::Form1 form{platform};
  MainWindow window{form, platform};
};

/// Runs the window until it is closed; returns the exit status.
int RunDesktop(int argc, char** argv);

}  // namespace desktop
