// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FakePlatform.h"

#include <algorithm>
#include <utility>

namespace testsupport {

void FakePlatform::yield() {
  ++yields;
  // Steps may schedule further steps, so look them up by position each time.
  for (std::size_t i = 0; i < steps_.size(); ++i) {
    if (steps_[i].at == yields) {
      auto run = std::move(steps_[i].run);
      steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(i));
      --i;
      run();
    }
  }
  if (onEveryYield) onEveryYield();
}

void FakePlatform::messageBox(const std::string& text, const std::string& caption,
                              platform::MessageIcon icon) {
  messages.push_back({text, caption, icon});
  if (onMessage) onMessage(messages.back());
}

void FakePlatform::at(std::uint64_t n, std::function<void()> step) {
  steps_.push_back({n, std::move(step)});
}

}  // namespace testsupport
