// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Handlers of the option check boxes and the text fields; window::Behaviour
// wires them.

#include <string_view>

namespace platform {
class TextBox;
}

namespace ui {
class Form1;
}

namespace window {

/// The hint ckCertify shows once the end of the range is too long to certify.
inline constexpr std::string_view kCertifyLimitHint =
    "Numbers greater than 12 digits cannot be certified";
/// Whether an end-of-range text is too long for certification by trial
/// division: more than 12 characters once spaces at both ends are removed
/// (a sign or any other character counts).
[[nodiscard]] bool TooLongToCertify(std::string_view endText);

void ckBase6_Click(ui::Form1& form);
void ckCertify_Click(ui::Form1& form);
void ckMore_Click(ui::Form1& form);
void ckFermat_Click(ui::Form1& form);
void ckLog_Click(ui::Form1& form);
void ckCube_Click(ui::Form1& form);

void txLogB_Change(ui::Form1& form);
void txCubeRoot_Change(ui::Form1& form);
void txStart_Change(ui::Form1& form);
void txEnd_Change(ui::Form1& form);

/// Focus gained by a text field: select its whole text; for the guarded
/// fields (all but txSelect) also drop selectGuard.
void TextField_GotFocus(ui::Form1& form, platform::TextBox& field);
/// Click in a guarded field: select the whole text unless a click has just
/// done so (selectGuard).
void GuardedField_Click(ui::Form1& form, platform::TextBox& field);
/// Click in txSelect: select its whole text.
void txSelect_Click(ui::Form1& form);

}  // namespace window
