// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Form1.h"

#include <utility>

namespace ui {

using platform::SystemColor;

// Members are initialised before this body runs, in declaration order, so every control and its
// parent frame already exist here. The 7200 twips passed to the base hold both columns until Load
// narrows the window.
Form1::Form1(platform::Platform& platform)
    : Form("Form1", platform::kProgramTitle, {0, 0, 7200, kClientHeight}), platform_(platform) {
  // Stored states and styles, in place before the load handling; setting
  // them here runs no handler, since none is wired yet (window::Behaviour
  // wires them).
  for (Label* bold : {&Label1, &Label2, &lbPseudo, &lbMissed, &lbResistant, &Label3}) {
    bold->setBold(true);
  }
  Command1.setBold(true);
  Command2.setBold(true);
  Command1.setDefault(true);
  Command2.setVisible(false);

  for (ListBox* list : {&lsPrimes, &lsComp, &lsPseudo}) {
    list->setMultiSelect(true);
    list->setIntegralHeight(false);
    list->setDragSource(true);
    list->setRowTextBudgeted(true);
  }
  // These two lists sit in the right column and start disabled, together with their labels and
  // counters below.
  for (ListBox* list : {&lsMissed, &lsResistant}) {
    list->setMultiSelect(true);
    list->setIntegralHeight(true);
    list->setDragSource(true);
    list->setRowTextBudgeted(true);
    list->setEnabled(false);
  }
  cbtimes.setIntegralHeight(true);
  for (Label* off : {&lbMissed, &lbMissedCnt, &lbResistant, &lbResistCnt}) off->setEnabled(false);

  ckBase6.setChecked(true);
  ckFermat.setChecked(true);
  ckLog.setChecked(true);
  ckWitness.setEnabled(false);
  lbBases.buddy = &txBases;
  lbTimer.setAlignRight(true);

  txSelect.setMultiLine(true);
  txSelect.setBackColor(SystemColor::ButtonFace);
  // The same resting colours that ClearResults restores after ShowStatusError has changed them.
  txErr.setMultiLine(true);
  txErr.setBackColor(SystemColor::ButtonFace);
  txErr.setForeColor(SystemColor::ApplicationWorkspace);
}

// 4550 less the 90 border twips leaves 4460, short of the right column at 4560. Choosing index 0
// reaches ModeChosen, which starts no run because resumeN is still 0.
void Form1::Load() {
  setWidth(4550);
  cbCorvanic.setListIndex(0);
  txCubeRoot.setEnabled(false);
  txExp.setEnabled(false);
}

// The pointers refer to members, so they are valid only while the form lives.
std::vector<platform::Control*> Form1::tabOrder() {
  return {&txStart,  &txEnd,      &lsPrimes,  &lsComp,    &ckBase6,   &ckFermat,  &txBases,
          &cbCorvanic, &ckCertify, &ckLog,     &txLogB,    &txLogx,    &ckCube,    &txExp,
          &txCubeRoot, &lsPseudo,  &txSelect,  &txErr,     &Command1,  &Command2,  &lsMissed,
          &lsResistant, &cbtimes,  &ckMore,    &ckWitness};
}

// The callback captures this, so the context must not outlive the form.
factors::TrialDivisionContext Form1::trialContext() {
  return {platform_, state.stopRequested, [this](const platform::RunError& error) {
            ShowStatusError(*this, "Error:\r\n" + error.description());
          }};
}

// Replaces the whole text, so only the latest error stays visible.
void ShowStatusError(Form1& form, std::string text) {
  form.txErr.setText(std::move(text));
  form.txErr.setForeColor(SystemColor::ButtonText);
  form.txErr.setBackColor(SystemColor::Window);
}

}  // namespace ui
