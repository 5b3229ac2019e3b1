// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A flag that a thread of its own raises at a steady period, so that code
// called millions of times a second (the scan's yield) learns that time has
// passed with one load, however far apart or close together its calls are.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace desktop {

class SliceTimer {
 public:
  /// Starts with the flag raised.
  explicit SliceTimer(std::chrono::microseconds period);
  ~SliceTimer();
  SliceTimer(const SliceTimer&) = delete;
  SliceTimer& operator=(const SliceTimer&) = delete;

  /// Whether a period has ended since the last lower().
  [[nodiscard]] bool raised() const { return raised_.load(std::memory_order_relaxed); }
  /// Lowers the flag; it rises again at most `period` later.
  void lower();

 private:
  void run();

  const std::chrono::microseconds period_;
  std::atomic<bool> raised_{true};
  /// The thread waits for lower() while the flag is raised: a program
  /// that does not look at the flag is not woken by it.
  std::atomic<bool> parked_{false};
  bool stopping_ = false;  ///< guarded by mutex_
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
};

}  // namespace desktop
