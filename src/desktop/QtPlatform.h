#pragma once
// The Platform over Qt: the yield of the scan, coalesced repaints, message
// boxes, the end of the program, and text measurement in the window's font.

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/Platform.h"

namespace desktop {

class QtPlatform : public platform::Platform {
 public:
  QtPlatform();

  /// The window whose font measures text and which parents message boxes.
  void attach(QWidget* window);

  /// Processes Qt's events about every 10 ms; every other call costs a
  /// counter increment, and one call in kClockEvery reads the clock.
  void yield() override;
  /// Paints what is dirty, at most once per screen refresh (about 16 ms).
  void repaintNow() override;
  void messageBox(const std::string& text, const std::string& caption,
                  platform::MessageIcon icon) override;
  /// Flushes the standard streams and terminates the process at once.
  void endProgram() override;
  std::int32_t tickCount() override { return platform::SystemTickCount(); }
  /// Sums cached advances for ASCII lines; other text goes to QFontMetrics.
  int textWidth(const std::string& text) override;
  int scrollBarWidth() override;
  const platform::NumberFormat& numberFormat() const override { return format_; }

 private:
  using Clock = std::chrono::steady_clock;
  /// Yields between two clock reads.
  static constexpr std::uint32_t kClockEvery = 32;
  static constexpr auto kPumpInterval = std::chrono::milliseconds(10);
  static constexpr auto kRepaintInterval = std::chrono::milliseconds(16);

  int lineWidth(const char* begin, const char* end);

  QPointer<QWidget> window_;
  QFont font_;                          ///< the window's (= the lists') font
  std::array<int, 128> asciiAdvance_{};  ///< pixels per ASCII character in font_
  std::uint32_t yieldsSinceClock_ = 0;
  Clock::time_point nextPump_{};
  Clock::time_point nextRepaint_{};
  platform::NumberFormat format_;
};

}  // namespace desktop
