// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The platform of the headless scan's own windows (the one that reads the
// options for the plan, and the run of a range the window does not read):
// no window, no drawing, a yield that does nothing. Its static part is the
// command's stop signals: Ctrl+C, SIGTERM and SIGHUP are recorded (the
// first and the second), and the writer stops the scan at the first (the
// signal also cuts short a write of it that a slow pipe holds up).
// Timer1 never fires here: its clock and throughput table are not shown.
//
// The handlers go in first thing (InstallStopHandlers), before the options
// are read, so that a signal at any moment of the command is a stop with a
// resume line. A stop signal that was ignored when the program started
// (nohup, `trap '' HUP`) stays ignored. A run ends with 128 + the first stop
// signal however many follow it: the later ones only hurry the stop.

#include <signal.h>

#include <cstdint>
#include <string>

#include "platform/Platform.h"

namespace headless {

/// While it lives, this thread holds the stop signals back; a thread started meanwhile keeps them held for good. The workers of
/// the parallel scan are started so: the signals go to the thread that
/// writes, whose handlers then count them one after the other and whose
/// blocked write they cut short.
class HoldStopSignals {
 public:
  HoldStopSignals();
  ~HoldStopSignals();
  HoldStopSignals(const HoldStopSignals&) = delete;
  HoldStopSignals& operator=(const HoldStopSignals&) = delete;

 private:
  sigset_t before_;
};

class HeadlessPlatform final : public platform::Platform {
 public:
  /// Installs the handlers of SIGINT, SIGTERM and SIGHUP, once; one that
  /// was ignored at start is left ignored. A stop signal held blocked by
  /// whoever started the program is let in once its handler is there (one
  /// sent before then arrives now). After a second of these signals the
  /// default handling is back, so a third ends the program even where no
  /// yield comes.
  static void InstallStopHandlers();
  /// The first stop signal caught, or 0. The exit status of a stopped run
  /// is 128 + this signal.
  [[nodiscard]] static int FirstSignal();
  /// The second stop signal caught, or 0.
  [[nodiscard]] static int SecondSignal();

  // --- Platform
  void yield() override {}
  void repaintNow() override {}
  /// The message on stderr: there is nobody to close a box.
  void messageBox(const std::string& text, const std::string& caption,
                  platform::MessageIcon icon) override;
  /// Nobody closes the window here (no key, no button reaches it), so a
  /// request to end the program is let go; the command ends as its run
  /// ends.
  void endProgram() override {}
  std::int32_t tickCount() override { return platform::SystemTickCount(); }
  /// Nothing is drawn, so nothing is measured: every text and the scroll
  /// bar are 0 pixels wide.
  int textWidth(const std::string&) override { return 0; }
  int scrollBarWidth() override { return 0; }
  const platform::NumberFormat& numberFormat() const override { return format_; }

  /// Drops message boxes instead of writing them: for a form that only
  /// reads the options, whose messages the run's own form gives again.
  bool quietMessages = false;

 private:
  platform::NumberFormat format_;  ///< "." and ","
};

}  // namespace headless
