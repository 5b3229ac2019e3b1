// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's behaviour: every event of Form1 wired to its handler, and the
// window operations that start and pause a run. Each host (the desktop, the
// headless command, the tests) constructs one over its Form1, once, right
// after the form; the constructor wires the events and runs the load
// handling.
//
//   Command1 click (Test) ......................... TestAction (below)
//   Command2 click, Esc, cbCorvanic drop-down and
//   item chosen, unload ........................... the operations below
//   Timer1 tick ................................... timing/Clock.h
//   option check boxes, text fields ............... window/OptionHandlers.h
//   Ctrl+A and row display in the lists ........... ui/ListHandlers.h
//
// A run starts in the Test button's click (scan::Pop) and yields to the
// platform after every number; the handlers run inside those yields and
// change the form's state directly. How the last run ended is kept here for
// the hosts.

#include <optional>

#include "scan/RunEnd.h"

namespace ui {
class Form1;
}

namespace window {

class Behaviour {
 public:
  /// Wires the events of `form` and runs its load handling. The form's
  /// events call into this object, so it must live as long as the form
  /// raises events.
  explicit Behaviour(ui::Form1& form);
  /// Unwires the events that call into this object.
  ~Behaviour();
  Behaviour(const Behaviour&) = delete;
  Behaviour& operator=(const Behaviour&) = delete;

  /// How the last run started by Test ended; empty before the first.
  [[nodiscard]] const std::optional<scan::RunEnd>& lastRunEnd() const { return lastRunEnd_; }

 private:
  void Wire();

  /// Click of Command1 (the default button; Enter presses it). Ignored while
  /// a run is in progress: a Test press handled inside a yield of the run
  /// would otherwise start a second Pop nested inside the first.
  void TestAction();
  /// Click of Command2: pause, clear, or end the program.
  void SecondButtonAction();
  /// Key down seen by the window first: Esc runs the second-button action.
  void FormKeyDown(int& keyCode);
  /// cbCorvanic's list opens: a stop is requested.
  void ModeListDropDown();
  /// An item of cbCorvanic is chosen: the stop request is withdrawn and a
  /// paused run resumes.
  void ModeChosen();
  /// The window is closed: the program ends at once.
  void FormUnload();

  ui::Form1& form_;
  std::optional<scan::RunEnd> lastRunEnd_;
};

}  // namespace window
