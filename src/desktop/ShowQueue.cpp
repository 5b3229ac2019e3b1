// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/ShowQueue.h"

#include <utility>

namespace desktop {

ShowQueue::ShowQueue() {
  timer_.setSingleShot(true);
  timer_.setInterval(0);
  QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
    if (holds_ == 0) flush();
  });
}

void ShowQueue::add(bool& pending, std::function<void()> show) {
  pending = true;
  queued_.push_back({&pending, std::move(show)});
  if (!timer_.isActive()) timer_.start();
}

void ShowQueue::release() {
  // Shows whose pass came while held wait for the next one.
  if (--holds_ == 0 && !queued_.empty() && !timer_.isActive()) timer_.start();
}

void ShowQueue::flush() {
  timer_.stop();
  // A show may queue another (a caption set from a paint); it waits.
  std::vector<Entry> due;
  due.swap(queued_);
  for (Entry& entry : due) {
    *entry.pending = false;
    entry.show();
  }
}

}  // namespace desktop
