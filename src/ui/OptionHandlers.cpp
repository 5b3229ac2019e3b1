// Placeholder bodies until the option handlers land.
#include "ui/OptionHandlers.h"

namespace ui {
// These bodies are empty and their parameters unnamed, so a call leaves the form, its run state
// and its text fields exactly as they were.
void ckBase6_Click(Form1&) {}
void ckCertify_Click(Form1&) {}
void ckMore_Click(Form1&) {}
void ckFermat_Click(Form1&) {}
void ckLog_Click(Form1&) {}
void ckCube_Click(Form1&) {}
void txLogB_Change(Form1&) {}
void txCubeRoot_Change(Form1&) {}
void txStart_Change(Form1&) {}
void txEnd_Change(Form1&) {}
void TextField_GotFocus(Form1&, platform::TextBox&) {}
void GuardedField_Click(Form1&, platform::TextBox&) {}
void txSelect_Click(Form1&) {}
}  // namespace ui
