// Placeholder bodies until the list handlers land.
#include "ui/ListHandlers.h"

namespace ui {
void List_KeyPress(Form1&, platform::ListBox&, int) {}
void ShowCurrentRow(Form1&, platform::ListBox&) {}
void ClearResults(Form1&) {}
void FitListWidths(Form1&) {}
}  // namespace ui
