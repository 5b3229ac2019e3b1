// Placeholder bodies until the clock lands.
#include "timing/Clock.h"

namespace timing {
float ElapsedTime(ui::Form1&, int) { return 0; }
void Timer1_Timer(ui::Form1&) {}
}  // namespace timing
