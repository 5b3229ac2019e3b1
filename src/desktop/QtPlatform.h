#pragma once
// The Platform over Qt: the yield of the scan, coalesced repaints, message
// boxes, the end of the program, and text measurement in the window's font.

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <array>
#include <chrono>
#include <functional>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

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
  /// Paints what is dirty, at most once per screen refresh (about 16 ms);
  /// runs beforeRepaint first.
  void repaintNow() override;
  void messageBox(const std::string& text, const std::string& caption,
                  platform::MessageIcon icon) override;
  /// Flushes the standard streams and terminates the process at once.
  void endProgram() override;
  std::int32_t tickCount() override { return platform::SystemTickCount(); }
  /// The widest line's advance in the window's font, as QFontMetrics
  /// measures it (kerning included). See textWidth in the source for how it
  /// is kept fast.
  int textWidth(const std::string& text) override;
  /// The style's scroll-bar extent for the window, read when attached.
  int scrollBarWidth() override { return scrollBarWidth_; }
  const platform::NumberFormat& numberFormat() const override { return format_; }

  /// Brings what waits to be shown into the widgets before a repaint (the
  /// window's deferred captions).
  std::function<void()> beforeRepaint;

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::uint32_t kMaxStride = 4096;
  static constexpr auto kPumpInterval = std::chrono::milliseconds(10);
  static constexpr auto kRepaintInterval = std::chrono::milliseconds(16);

  /// Texts kept in the width cache before it starts afresh.
  static constexpr std::size_t kMaxCachedTexts = 4096;
  /// Longer texts are not kept (a factor report's line can run to pages).
  static constexpr std::size_t kMaxCachedLength = 256;
  /// Longest run of digits whose width is kept by its length.
  static constexpr std::size_t kMaxDigitRun = 64;

  /// The width of a text, measured word by word where it can be.
  int measureText(const std::string& text);
  /// The fractional width of a word (no spaces, printable ASCII).
  double wordWidth(std::string_view word, bool digitsOnly);
  /// The fractional width of a text shaped alone (1/64-pixel steps), from
  /// the caches where it can be.
  double shapedWidth(std::string_view text);

  QPointer<QWidget> window_;
  QFont font_;  ///< the window's (= the lists') font
  /// Every digit has the same advance and the same kerning next to every
  /// printable ASCII character in font_: a line's width does not depend on
  /// which digits it holds.
  bool digitsAlike_ = false;
  /// The space has the same advance next to every printable ASCII character
  /// as alone (no kerning with it): a printable ASCII line is as wide as its
  /// words and spaces shaped one by one.
  bool spaceApart_ = false;
  double spaceAdvance_ = 0;  ///< fractional advance of a space
  std::unordered_map<std::string, double> widths_;  ///< text (digits as '0' when alike) -> width
  /// Words of up to 8 bytes, by their bytes: a table indexed by a hash of
  /// the key, where a new word takes its slot's place.
  struct ShortWord {
    std::uint64_t key = 0;
    double width = 0;  ///< 0: empty
  };
  static constexpr int kShortWordBits = 10;
  std::array<ShortWord, std::size_t{1} << kShortWordBits> shortWords_{};
  std::array<double, kMaxDigitRun + 1> digitRuns_{};
  /// Whole texts of up to kShortRowBytes, by their bytes with digits as
  /// '0': a table indexed by a hash of the key.
  static constexpr std::size_t kShortRowBytes = 48;
  static constexpr int kShortRowBits = 8;
  struct ShortRow {
    std::array<char, kShortRowBytes> key{};
    std::size_t size = 0;  ///< key length + 1; 0: empty
    int width = 0;
  };
  std::array<ShortRow, std::size_t{1} << kShortRowBits> shortRows_{};  ///< width of n digits; 0: not measured yet
  std::string key_;  ///< reused buffer for a cache key
  int scrollBarWidth_ = 0;  ///< pixels
  std::uint32_t yieldsSinceClock_ = 0;
  std::uint32_t clockStride_ = 16;
  std::uint32_t repaintsSinceClock_ = 0;
  Clock::time_point lastClock_{};
  Clock::time_point nextPump_{};
  Clock::time_point nextRepaint_{};
  platform::NumberFormat format_;
};

}  // namespace desktop
