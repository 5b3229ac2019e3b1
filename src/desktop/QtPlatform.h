// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Platform over Qt: the yield of the scan, coalesced repaints, message
// boxes, the end of the program, and text measurement in the window's font.

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <string>

#include "desktop/ShowQueue.h"
#include "desktop/SliceTimer.h"
#include "desktop/TextWidths.h"
#include "platform/Platform.h"

namespace desktop {

class QtPlatform : public platform::Platform {
 public:
  QtPlatform();

  /// The window whose font measures text and which parents message boxes.
  void attach(QWidget* window);

  /// Processes Qt's events about every 10 ms of the scan's time, with the
  /// window's queued shows held back, and repaints when one is due. Between
  /// slices a call costs one load of the slice flag, however the calls are
  /// spaced: the Root stage yields once in tens of thousands of divisors,
  /// the LogB loop after every residue.
  void yield() override;
  /// Brings the queued shows into the widgets and paints what is dirty,
  /// at most once per screen refresh (about 16 ms).
  void repaintNow() override;
  void messageBox(const std::string& text, const std::string& caption,
                  platform::MessageIcon icon) override;
  /// Flushes the standard streams and terminates the process at once.
  void endProgram() override;
  std::int32_t tickCount() override { return platform::SystemTickCount(); }
  /// The widest line's advance in the window's font, as QFontMetrics
  /// measures it (kerning included); see TextWidths.
  int textWidth(const std::string& text) override { return widths_.width(text); }
  /// The style's scroll-bar extent for the window, read when attached.
  int scrollBarWidth() override { return scrollBarWidth_; }
  const platform::NumberFormat& numberFormat() const override { return format_; }

  /// What waits to be shown in the window's widgets (its captions and list
  /// views): held while yield passes Qt's events, brought in by repaints.
  void showThrough(ShowQueue* shows) { shows_ = shows; }

 private:
  using Clock = std::chrono::steady_clock;
  /// How often the yield reads the clock, at most.
  static constexpr auto kSlice = std::chrono::milliseconds(2);
  static constexpr auto kPumpInterval = std::chrono::milliseconds(10);
  static constexpr auto kRepaintInterval = std::chrono::milliseconds(16);

  /// Shows what waits and paints what is dirty; the next repaint is due a
  /// screen refresh after `now`.
  void repaint(Clock::time_point now);

  QPointer<QWidget> window_;
  ShowQueue* shows_ = nullptr;
  TextWidths widths_;  ///< in the window's (= the lists') font
  int scrollBarWidth_ = 0;  ///< pixels
  /// Raised a slice after the yield last read the clock.
  SliceTimer slice_{kSlice};
  Clock::time_point nextPump_{};
  Clock::time_point nextRepaint_{};
  platform::NumberFormat format_;
};

}  // namespace desktop
