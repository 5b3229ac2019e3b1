#pragma once
// Handlers of the option check boxes and the text fields.

namespace platform {
class TextBox;
}

namespace ui {
class Form1;

void ckBase6_Click(Form1& form);
void ckCertify_Click(Form1& form);
void ckMore_Click(Form1& form);
void ckFermat_Click(Form1& form);
void ckLog_Click(Form1& form);
void ckCube_Click(Form1& form);

void txLogB_Change(Form1& form);
void txCubeRoot_Change(Form1& form);
void txStart_Change(Form1& form);
void txEnd_Change(Form1& form);

/// Focus gained by a text field: select its whole text; for the guarded
/// fields (all but txSelect) also drop selectGuard.
void TextField_GotFocus(Form1& form, platform::TextBox& field);
/// Click in a guarded field: select the whole text unless a click has just
/// done so (selectGuard).
void GuardedField_Click(Form1& form, platform::TextBox& field);
/// Click in txSelect: select its whole text.
void txSelect_Click(Form1& form);

}  // namespace ui
