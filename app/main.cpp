// CorvanicTest: the window by default; `corvanictest scan ...` runs the same
// engine without a display.
#include <cstring>

#include "desktop/DesktopApp.h"
#include "headless/ScanCommand.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "scan") == 0) return headless::RunScanCommand(argc, argv);
  return desktop::RunDesktop(argc, argv);
}
