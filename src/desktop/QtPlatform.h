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

  /// Processes Qt's events about every 10 ms. Most calls cost a counter
  /// increment; the clock is read once every clockStride_ calls, a stride
  /// that adapts so that reads fall about every 0.1 to 1 ms.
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
  static constexpr std::uint32_t kMaxStride = 4096;
  static constexpr auto kPumpInterval = std::chrono::milliseconds(10);
  static constexpr auto kRepaintInterval = std::chrono::milliseconds(16);

  int measure(const std::string& text);

  /// A measured text and its width. The scan measures the newest row of
  /// each of three lists after every number; mostly the row is the one
  /// measured the time before.
  struct Measured {
    std::string text;
    int width = 0;
    std::uint64_t lastUse = 0;
  };

  QPointer<QWidget> window_;
  QFont font_;                          ///< the window's (= the lists') font
  std::array<double, 128> asciiAdvance_{};  ///< pixels per ASCII character in font_, fractional
  std::array<Measured, 4> measured_{};
  std::uint64_t measureCount_ = 0;
  std::uint32_t yieldsSinceClock_ = 0;
  std::uint32_t clockStride_ = 16;
  std::uint32_t repaintsSinceClock_ = 0;
  Clock::time_point lastClock_{};
  Clock::time_point nextPump_{};
  Clock::time_point nextRepaint_{};
  platform::NumberFormat format_;
};

}  // namespace desktop
