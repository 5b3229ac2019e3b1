/*
 * Runs queued widget updates in the order they came, when a zero-interval timer fires or earlier
 * when flush() is called directly.
 */
#include "desktop/DeferredShows.h"

#include <utility>

namespace desktop {

DeferredShows::DeferredShows() {
  timer_.setSingleShot(true);
  timer_.setInterval(0);
  QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
    if (held_) owed_ = true;
    else flush();
  });
}

void DeferredShows::add(bool& pending, std::function<void()> show) {
  pending = true;
  // The flag is kept by address, so it must outlive its entry.
  queued_.push_back({&pending, std::move(show)});
  if (!timer_.isActive()) timer_.start();
}

void DeferredShows::release() {
  held_ = false;
  if (owed_ && !queued_.empty() && !timer_.isActive()) timer_.start();
  owed_ = false;
}

void DeferredShows::flush() {
  timer_.stop();
  owed_ = false;
  // A show may queue another (a caption set from a paint); it waits.
  std::vector<Entry> due;
  due.swap(queued_);
  // Clearing the flag before its show runs lets that show be queued again meanwhile.
  for (Entry& entry : due) {
    *entry.pending = false;
    entry.show();
  }
}

}  // namespace desktop
