// Placeholder bodies until the scan lands.
#include "scan/RunControl.h"

namespace scan {
void TestAction(ui::Form1&) {}
void Pop(ui::Form1&) {}
void InitialState(ui::Form1&) {}
void PauseRun(ui::Form1&) {}
void SecondButtonAction(ui::Form1&) {}
void FormKeyDown(ui::Form1&, int&) {}
void ModeListDropDown(ui::Form1&) {}
void ModeChosen(ui::Form1&) {}
void FormUnload(ui::Form1&) {}
void AddPseudoprime(ui::Form1&) {}
}  // namespace scan
