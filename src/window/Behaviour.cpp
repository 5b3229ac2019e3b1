// SPDX-License-Identifier: GPL-3.0-or-later
// The wiring of Form1's events, and the window operations that start, pause,
// clear and end: they sit above the run because they call into it, while the
// run itself (scan/) knows only the form.

#include "window/Behaviour.h"

#include "scan/RunControl.h"
#include "timing/Clock.h"
#include "ui/Form1.h"
#include "ui/ListHandlers.h"
#include "window/OptionHandlers.h"

namespace window {

Behaviour::Behaviour(ui::Form1& form) : form_(form) {
  Wire();
  form_.Load();
}

Behaviour::~Behaviour() {
  form_.Command1.onClick = nullptr;
  form_.Command2.onClick = nullptr;
  form_.onKeyDown = nullptr;
  form_.onUnload = nullptr;
  form_.cbCorvanic.onDropDown = nullptr;
  form_.cbCorvanic.onClick = nullptr;
}

void Behaviour::Wire() {
  ui::Form1& f = form_;
  f.Command1.onClick = [this] { TestAction(); };
  f.Command2.onClick = [this] { SecondButtonAction(); };
  f.onKeyDown = [this](int& keyCode) { FormKeyDown(keyCode); };
  f.onUnload = [this] { FormUnload(); };
  f.cbCorvanic.onDropDown = [this] { ModeListDropDown(); };
  f.cbCorvanic.onClick = [this] { ModeChosen(); };
  f.Timer1.onTimer = [&f] { timing::Timer1_Timer(f); };

  f.ckBase6.onClick = [&f] { ckBase6_Click(f); };
  f.ckCertify.onClick = [&f] { ckCertify_Click(f); };
  f.ckMore.onClick = [&f] { ckMore_Click(f); };
  f.ckFermat.onClick = [&f] { ckFermat_Click(f); };
  f.ckLog.onClick = [&f] { ckLog_Click(f); };
  f.ckCube.onClick = [&f] { ckCube_Click(f); };
  f.txLogB.onChange = [&f] { txLogB_Change(f); };
  f.txCubeRoot.onChange = [&f] { txCubeRoot_Change(f); };
  f.txStart.onChange = [&f] { txStart_Change(f); };
  f.txEnd.onChange = [&f] { txEnd_Change(f); };

  for (platform::TextBox* field : {&f.txStart, &f.txEnd, &f.txLogB, &f.txLogx, &f.txBases,
                                   &f.txCubeRoot, &f.txExp}) {
    field->onGotFocus = [&f, field] { TextField_GotFocus(f, *field); };
    // txExp gets the same guarded click as its neighbours, so that a click
    // into any of the option fields selects its whole text.
    field->onClick = [&f, field] { GuardedField_Click(f, *field); };
  }
  f.txSelect.onGotFocus = [&f] { TextField_GotFocus(f, f.txSelect); };
  f.txSelect.onClick = [&f] { txSelect_Click(f); };

  for (platform::ListBox* list : {&f.lsPrimes, &f.lsPseudo, &f.lsResistant, &f.lsMissed}) {
    list->onKeyPress = [&f, list](int keyAscii) { ui::List_KeyPress(f, *list, keyAscii); };
  }
  for (platform::ListBox* list : {&f.lsPseudo, &f.lsResistant}) {
    list->onClick = [&f, list] { ui::ShowCurrentRow(f, *list); };
  }
}

void Behaviour::TestAction() {
  // A Test press that arrives inside one of the run's yields (Enter, or a
  // mode chosen while a run is paused-to-be) would start a second Pop inside
  // the first, on the same curN, flags and lists. It is ignored instead.
  if (form_.state.isRunning) return;
  form_.Command2.setCaption("&Pause");
  lastRunEnd_ = scan::Pop(form_);
}

void Behaviour::SecondButtonAction() {
  if (form_.state.isRunning) {
    scan::PauseRun(form_);
  } else if (form_.state.isCleared) {
    form_.platform().endProgram();
  } else {
    ui::ClearResults(form_);
    form_.Command2.setCaption("&Close");
  }
}

void Behaviour::FormKeyDown(int& keyCode) {
  constexpr int kEscape = 27;
  if (keyCode == kEscape) SecondButtonAction();
}

void Behaviour::ModeListDropDown() { form_.state.stopRequested = true; }

void Behaviour::ModeChosen() {
  form_.state.stopRequested = false;
  if (form_.state.resumeN > 0) TestAction();
}

void Behaviour::FormUnload() { form_.platform().endProgram(); }

}  // namespace window
