#pragma once
// `corvanictest scan [OPTIONS] START [END]`: the scan without a display.

namespace headless {

/// Runs the scan command; argv[0] is the program, argv[1] "scan". Returns the
/// exit status.
int RunScanCommand(int argc, char** argv);

}  // namespace headless
