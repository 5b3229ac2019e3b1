#pragma once
// The desktop program: the window over Form1.

namespace desktop {

/// Runs the window until it is closed; returns the exit status.
int RunDesktop(int argc, char** argv);

}  // namespace desktop
