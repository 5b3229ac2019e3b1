// SPDX-License-Identifier: GPL-3.0-or-later
// Handlers of the option check boxes and the text fields.
//
// None of them reads or starts the scan: the stages read the options at the
// moment of use, so a change made during a run applies from the next read.
// The only ones that touch the run are the range fields, which pause a run in
// progress (or clear the results when none is) as soon as they are edited.

#include "window/OptionHandlers.h"

#include <algorithm>
#include <initializer_list>
#include <string>

#include "platform/NumberText.h"
#include "scan/RunControl.h"
#include "ui/Form1.h"
#include "ui/ListHandlers.h"

namespace window {

using platform::SystemColor;

namespace {

/// Removes spaces at both ends of a range field and writes the result back.
/// The write raises the field's change event once more (nested); the caret
/// keeps its place among the characters that stay. Returns the trimmed text.
std::string TrimRangeField(platform::TextBox& field) {
  const std::string& text = field.text();
  std::string trimmed = platform::TrimBlanks(text);
  if (trimmed != text) {
    const std::size_t firstKept = text.find_first_not_of(' ');
    const int leading = static_cast<int>(platform::CharCount(text.substr(0, firstKept)));
    const int caret = std::max(0, field.selStart() - leading);
    field.setText(trimmed);
    field.setSelection(caret, 0);
  }
  return trimmed;
}

/// The two layouts of the window, in twips.
struct Layout {
  int formWidth;
  int txErrWidth;
  int command1Left;
  int lbTimerMargin;  ///< between lbTimer's right edge and the window's
  int frStatusWidth;
  int lsPseudoWidth;
  int txSelectWidth;
  bool command2Visible;
};
constexpr Layout kCollapsed{4530, 2895, 3120, 200, 4530, 4215, 4215, false};
constexpr Layout kExpanded{7200, 4250, 5800, 300, 7200, 6900, 6900, true};

}  // namespace

bool TooLongToCertify(std::string_view endText) {
  constexpr std::size_t kMaxCertifyChars = 12;
  return platform::CharCount(platform::TrimBlanks(endText)) > kMaxCertifyChars;
}

void ckBase6_Click(ui::Form1& form) {
  if (form.ckBase6.checked()) {
    form.lsPrimes.setTooltip("Prime numbers with Base 6 and prime base residues");
    form.lsComp.setTooltip("Composite numbers with Base 6 residues");
  } else {
    form.lsPrimes.setTooltip("Prime numbers with prime base residues");
    form.lsComp.setTooltip("Composite numbers");
  }
}

void ckCertify_Click(ui::Form1& form) {
  const bool on = form.ckCertify.checked();
  using Controls = std::initializer_list<platform::Control*>;
  for (platform::Control* control : Controls{&form.lsResistant, &form.lbResistCnt, &form.lbResistant,
                                             &form.lsMissed, &form.lbMissedCnt, &form.lbMissed}) {
    control->setEnabled(on);
  }
  // Unchecking runs this handler again, which disables the six controls.
  if (TooLongToCertify(form.txEnd.text())) form.ckCertify.setChecked(false);
}

void ckMore_Click(ui::Form1& form) {
  const Layout& layout = form.ckMore.checked() ? kExpanded : kCollapsed;
  form.setWidth(layout.formWidth);
  form.txErr.setWidth(layout.txErrWidth);
  form.Command1.setLeft(layout.command1Left);
  form.lbTimer.setLeft(form.width() - form.lbTimer.width() - layout.lbTimerMargin);
  form.frStatus.setWidth(layout.frStatusWidth);
  form.lsPseudo.setWidth(layout.lsPseudoWidth);
  form.txSelect.setWidth(layout.txSelectWidth);
  form.Command2.setVisible(layout.command2Visible);
}

void ckFermat_Click(ui::Form1& form) {
  const bool on = form.ckFermat.checked();
  form.cbCorvanic.setEnabled(on);
  form.txBases.setEnabled(on);
  form.lbBases.setEnabled(on);
}

namespace {

/// One detection method's fields follow its check box; the heading
/// "Pseudoprimes" stays enabled while at least one of the two methods is on.
void FollowDetectionMethod(ui::Form1& form, bool on, platform::TextBox& first,
                           platform::TextBox& second, bool otherOn) {
  first.setEnabled(on);
  second.setEnabled(on);
  if (on || !otherOn) form.lbPseudo.setEnabled(on);
}

}  // namespace

void ckLog_Click(ui::Form1& form) {
  FollowDetectionMethod(form, form.ckLog.checked(), form.txLogB, form.txLogx,
                        form.ckCube.checked());
}

void ckCube_Click(ui::Form1& form) {
  FollowDetectionMethod(form, form.ckCube.checked(), form.txCubeRoot, form.txExp,
                        form.ckLog.checked());
}

// The same test the LogB sampling applies: a number is a logarithm base, any
// other text (such as "e") asks for the natural logarithm.
void txLogB_Change(ui::Form1& form) {
  const bool isBase = platform::ReadsAsNumber(form.txLogB.text(), form.platform().numberFormat());
  form.ckLog.setCaption(isBase ? "LogB" : "LogN");
}

void txCubeRoot_Change(ui::Form1& form) {
  if (form.txCubeRoot.text().find('-') != std::string::npos) return;
  form.platform().messageBox("Use a range: 2 values separated with a hyphen.",
                             platform::kProgramTitle, platform::MessageIcon::Information);
  form.state.selectGuard = false;
  GuardedField_Click(form, form.txCubeRoot);
}

void txStart_Change(ui::Form1& form) {
  TrimRangeField(form.txStart);
  if (form.state.isRunning) {
    scan::PauseRun(form);
  } else if (!form.txEnd.text().empty()) {
    ui::ClearResults(form);
  }
}

void txEnd_Change(ui::Form1& form) {
  const std::string trimmed = TrimRangeField(form.txEnd);
  if (form.state.isRunning) {
    scan::PauseRun(form);
  } else {
    ui::ClearResults(form);
  }
  if (TooLongToCertify(trimmed)) {
    form.ckCertify.setChecked(false);
    form.ckCertify.setForeColor(SystemColor::ApplicationWorkspace);
    // Not set back for shorter ends: the hint stays once it has been given.
    form.ckCertify.setTooltip(std::string(kCertifyLimitHint));
  } else {
    form.ckCertify.setForeColor(SystemColor::ButtonText);
  }
}

void TextField_GotFocus(ui::Form1& form, platform::TextBox& field) {
  field.selectAll();
  if (&field != &form.txSelect) form.state.selectGuard = false;
}

// A mouse click first gives the field the focus (which selects all and drops
// the guard), then places the caret, then reports the click: the click
// selects all again and sets the guard, so the next click places the caret.
void GuardedField_Click(ui::Form1& form, platform::TextBox& field) {
  if (form.state.selectGuard) return;
  form.state.selectGuard = true;
  field.selectAll();
}

void txSelect_Click(ui::Form1& form) { form.txSelect.selectAll(); }

}  // namespace window
