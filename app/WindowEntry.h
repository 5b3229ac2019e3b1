// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's entry point, which the program finds in its window module.
// The window and Qt live in a module of their own (window.so in the
// program's private library folder) so that the terminal commands, scan,
// --help and --version, start without loading Qt: the dynamic loader alone
// spends several times a whole `scan 97` on Qt's libraries. The program
// loads the module only to open the window.

/// The name of the entry in the module's symbol table.
#define CORVANIC_WINDOW_ENTRY "corvanictest_run_window"

extern "C" {

/// Runs the window until it is closed and returns the exit status. The
/// program has checked that a display is named; when Qt cannot open it after
/// all, the window writes noDisplayLine to stderr and ends with status
/// exitNoDisplay.
using CorvanicWindowEntry = int (*)(int argc, char** argv, const char* noDisplayLine, int exitNoDisplay);

}
