// SPDX-License-Identifier: GPL-3.0-or-later
// The platform of a worker thread of the headless scan (the parallel scan's
// chunks, the lines of a list): no clock, no drawing, no measuring; its
// yield stops the worker when its work is no longer wanted, and a message
// the options bring up is kept as a note for the command to print once.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace headless {

/// Thrown from a worker's yield when its work is no longer wanted.
struct WorkerStopped {};

class WorkerPlatform final : public platform::Platform {
 public:
  WorkerPlatform(const std::atomic<bool>& stop, std::vector<std::string>& notes)
      : stop_(stop), notes_(notes) {}

  void yield() override {
    if (stop_.load(std::memory_order_relaxed)) throw WorkerStopped{};
  }
  void repaintNow() override {}
  void messageBox(const std::string& text, const std::string& caption,
                  platform::MessageIcon) override {
    notes_.push_back(caption + ": " + text + "\n");
  }
  void endProgram() override {}
  std::int32_t tickCount() override { return platform::SystemTickCount(); }
  /// A worker's lists are never drawn: their widths (all that a text's
  /// width decides) change no row, so nothing is measured.
  int textWidth(const std::string&) override { return 0; }
  int scrollBarWidth() override { return 0; }
  const platform::NumberFormat& numberFormat() const override { return format_; }

 private:
  const std::atomic<bool>& stop_;
  std::vector<std::string>& notes_;
  platform::NumberFormat format_;  ///< "." and ",", as the one-run host's
};

}  // namespace headless
