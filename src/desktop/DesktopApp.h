// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop program: the window over Form1.

#include "desktop/MainWindow.h"
#include "desktop/QtPlatform.h"
#include "ui/Form1.h"
#include "window/Behaviour.h"

namespace desktop {

/// The application's look, once the QApplication exists: its name, the
/// Fusion style, the icon and the window's font.
void SetUpApplication();

/// One window and what it runs on: the Qt platform, Form1, the window over
/// it (not yet shown), and the behaviour wired to the form, whose
/// construction runs the load handling.
struct Session {
  QtPlatform platform;
  ui::Form1 form{platform};
  MainWindow window{form, platform};
  window::Behaviour behaviour{form};
};

/// Runs the window until it is closed; returns the exit status.
int RunDesktop(int argc, char** argv);

}  // namespace desktop
