#pragma once
// The platform of the headless scan: no window, no drawing. Its yield stays
// a counter increment and a flag test; every few thousand yields it looks at
// the clock to fire Timer1 once a second and to refresh the progress line.
// Ctrl+C sets a flag that the next yield turns into one pause request, so
// the number under test finishes and the run ends with a resume point.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Platform.h"

namespace ui {
class Form1;
}

namespace headless {

class HeadlessPlatform final : public platform::Platform {
 public:
  using Clock = std::chrono::steady_clock;

  /// The window whose timer the yield fires and whose run Ctrl+C pauses.
  void attach(ui::Form1& form) { form_ = &form; }

  /// Installs the Ctrl+C handler; a second Ctrl+C ends the program at once.
  static void CatchInterrupt();
  /// Puts back the default Ctrl+C handling.
  static void ReleaseInterrupt();

  // --- Platform
  void yield() override;
  void repaintNow() override {}
  /// The message on stderr: there is nobody to close a box.
  void messageBox(const std::string& text, const std::string& caption,
                  platform::MessageIcon icon) override;
  void endProgram() override;
  std::int32_t tickCount() override { return platform::SystemTickCount(); }
  /// Nothing is drawn, so nothing is measured: every text and the scroll
  /// bar are 0 pixels wide.
  int textWidth(const std::string&) override { return 0; }
  int scrollBarWidth() override { return 0; }
  const platform::NumberFormat& numberFormat() const override { return format_; }

  /// True once Ctrl+C has been turned into a pause request.
  [[nodiscard]] bool interrupted() const { return pauseSent_; }

  /// Called at most ten times a second while the run yields (the progress line).
  std::function<void()> onProgress;
  /// Called before the program ends from inside the run (flushes output).
  std::function<void()> onEnd;

 private:
  void lookAtClock();

  /// Yields between two looks at the clock, minus one (a power of two).
  static constexpr std::uint32_t kClockMask = 4095;

  ui::Form1* form_ = nullptr;
  platform::NumberFormat format_;  ///< "." and ","
  std::uint32_t yields_ = 0;       ///< yields since start, wrapping
  bool pauseSent_ = false;         ///< Ctrl+C has requested the pause
  bool timerRunning_ = false;      ///< Timer1 was enabled at the previous look
  Clock::time_point nextTick_{};   ///< when Timer1 fires next
  Clock::time_point nextProgress_{};  ///< when the progress line may refresh next
};

}  // namespace headless
