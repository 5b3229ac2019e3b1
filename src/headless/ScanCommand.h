// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// `corvanictest scan [OPTIONS] START [END]`: the scan without a display.

#include <string>

namespace scan {
struct RunEnd;
}

namespace headless {

/// The exit status for how the run ended: 0 completed, 1 refused or failed,
/// 128 + `stopSignal` stopped (a signal is the command's only way to stop a
/// run: 130 after Ctrl+C). It reads the kind alone, never a message.
[[nodiscard]] int ExitStatus(const scan::RunEnd& end, int stopSignal);

/// Runs the scan command; argv[0] is the program, argv[1] "scan". Returns the
/// exit status.
int RunScanCommand(int argc, char** argv);

/// "corvanictest <version>", the answer to --version.
[[nodiscard]] std::string VersionLine();

/// Writes a text (help, version) to stdout. Returns 0, or 1 after saying on
/// stderr that it could not be written.
[[nodiscard]] int PrintText(const std::string& text);

}  // namespace headless
