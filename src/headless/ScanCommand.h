#pragma once
// `corvanictest scan [OPTIONS] START [END]`: the scan without a display.

#include <string>

namespace headless {

/// Runs the scan command; argv[0] is the program, argv[1] "scan". Returns the
/// exit status.
int RunScanCommand(int argc, char** argv);

/// "corvanictest <version>", the answer to --version.
[[nodiscard]] std::string VersionLine();

}  // namespace headless
