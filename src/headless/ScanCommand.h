#pragma once
// `corvanictest scan [OPTIONS] START [END]`: the scan without a display.

namespace scan {
struct RunEnd;
}

namespace headless {

/// The exit status for how the run ended: 0 completed, 1 refused or failed,
/// 130 stopped (Ctrl+C is the command's only way to stop a run). It reads the
/// kind alone, never a message.
[[nodiscard]] int ExitStatus(const scan::RunEnd& end);

/// Runs the scan command; argv[0] is the program, argv[1] "scan". Returns the
/// exit status.
int RunScanCommand(int argc, char** argv);

}  // namespace headless
