#include "ui/Form1.h"

#include "scan/RunControl.h"
#include "timing/Clock.h"
#include "ui/ListHandlers.h"
#include "ui/OptionHandlers.h"

namespace ui {

using platform::SystemColor;

Form1::Form1(platform::Platform& platform)
    : Form("Form1", platform::kProgramTitle, {0, 0, 7200, kClientHeight}), platform_(platform) {
  // Stored states and styles, in place before the load handling; setting
  // them here runs no handler, since the handlers are wired below.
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
  txErr.setMultiLine(true);
  txErr.setBackColor(SystemColor::ButtonFace);
  txErr.setForeColor(SystemColor::ApplicationWorkspace);

  // Events and the operations that handle them.
  Command1.onClick = [this] { scan::TestAction(*this); };
  Command2.onClick = [this] { scan::SecondButtonAction(*this); };
  onKeyDown = [this](int& keyCode) { scan::FormKeyDown(*this, keyCode); };
  onUnload = [this] { scan::FormUnload(*this); };
  cbCorvanic.onDropDown = [this] { scan::ModeListDropDown(*this); };
  cbCorvanic.onClick = [this] { scan::ModeChosen(*this); };
  Timer1.onTimer = [this] { timing::Timer1_Timer(*this); };

  ckBase6.onClick = [this] { ckBase6_Click(*this); };
  ckCertify.onClick = [this] { ckCertify_Click(*this); };
  ckMore.onClick = [this] { ckMore_Click(*this); };
  ckFermat.onClick = [this] { ckFermat_Click(*this); };
  ckLog.onClick = [this] { ckLog_Click(*this); };
  ckCube.onClick = [this] { ckCube_Click(*this); };
  txLogB.onChange = [this] { txLogB_Change(*this); };
  txCubeRoot.onChange = [this] { txCubeRoot_Change(*this); };
  txStart.onChange = [this] { txStart_Change(*this); };
  txEnd.onChange = [this] { txEnd_Change(*this); };

  for (TextBox* field : {&txStart, &txEnd, &txLogB, &txLogx, &txBases, &txCubeRoot}) {
    field->onGotFocus = [this, field] { TextField_GotFocus(*this, *field); };
    field->onClick = [this, field] { GuardedField_Click(*this, *field); };
  }
  txExp.onGotFocus = [this] { TextField_GotFocus(*this, txExp); };
  // txExp gets the same guarded click as its neighbours, so that a click
  // into any of the option fields selects its whole text.
  txExp.onClick = [this] { GuardedField_Click(*this, txExp); };
  txSelect.onGotFocus = [this] { TextField_GotFocus(*this, txSelect); };
  txSelect.onClick = [this] { txSelect_Click(*this); };

  for (ListBox* list : {&lsPrimes, &lsPseudo, &lsResistant, &lsMissed}) {
    list->onKeyPress = [this, list](int keyAscii) { List_KeyPress(*this, *list, keyAscii); };
  }
  for (ListBox* list : {&lsPseudo, &lsResistant}) {
    list->onClick = [this, list] { ShowCurrentRow(*this, *list); };
  }
}

void Form1::Load() {
  setWidth(4550);
  cbCorvanic.setListIndex(0);
  txCubeRoot.setEnabled(false);
  txExp.setEnabled(false);
}

std::vector<platform::Control*> Form1::tabOrder() {
  return {&txStart,  &txEnd,      &lsPrimes,  &lsComp,    &ckBase6,   &ckFermat,  &txBases,
          &cbCorvanic, &ckCertify, &ckLog,     &txLogB,    &txLogx,    &ckCube,    &txExp,
          &txCubeRoot, &lsPseudo,  &txSelect,  &txErr,     &Command1,  &Command2,  &lsMissed,
          &lsResistant, &cbtimes,  &ckMore,    &ckWitness};
}

}  // namespace ui
