// Placeholder until the headless scan lands.
#include "headless/ScanCommand.h"

namespace headless {
int RunScanCommand(int, char**) { return 2; }
}  // namespace headless
