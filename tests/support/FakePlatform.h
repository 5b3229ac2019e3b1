// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A Platform for tests: a scripted yield, a tick count the test sets, and a
// record of message boxes, repaints and the end-of-program request.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace testsupport {

class FakePlatform : public platform::Platform {
 public:
  struct Message {
    std::string text;
    std::string caption;
    platform::MessageIcon icon;
  };

  // --- Platform
  void yield() override;
  void repaintNow() override { ++repaints; }
  void messageBox(const std::string& text, const std::string& caption,
                  platform::MessageIcon icon) override;
  void endProgram() override { ++endRequests; }
  std::int32_t tickCount() override { return tick; }
  /// One pixel per byte, a stand-in that tests can compare; counted in
  /// textMeasures.
  int textWidth(const std::string& text) override {
    ++textMeasures;
    return static_cast<int>(text.size());
  }
  int scrollBarWidth() override { return scrollBar; }
  const platform::NumberFormat& numberFormat() const override { return format; }

  // --- Script and record
  /// Runs at yield number `n` (1-based count of yields since the start).
  void at(std::uint64_t n, std::function<void()> step);
  /// Runs at every yield (after any step scheduled for that yield).
  std::function<void()> onEveryYield;
  /// Runs when a message box is shown, before it "closes".
  std::function<void(const Message&)> onMessage;

  std::uint64_t yields = 0;
  int repaints = 0;
  int textMeasures = 0;
  int endRequests = 0;
  std::int32_t tick = 0;
  int scrollBar = 17;
  platform::NumberFormat format;  ///< "." and "," unless a test changes them
  std::vector<Message> messages;

 private:
  struct Step {
    std::uint64_t at;
    std::function<void()> run;
  };
  std::vector<Step> steps_;
};

}  // namespace testsupport
