// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/SliceTimer.h"

#include <pthread.h>

#include <csignal>
#include <functional>
#include <utility>

namespace desktop {

namespace {

/// Starts `body` on a thread that blocks every signal, so that a signal
/// meant for the process reaches the window's thread (and interrupts its
/// wait for events) rather than this one.
std::thread WithoutSignals(std::function<void()> body) {
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  std::thread thread(std::move(body));
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return thread;
}

}  // namespace

SliceTimer::SliceTimer(std::chrono::microseconds period)
    : period_(period), thread_(WithoutSignals([this] { run(); })) {}

SliceTimer::~SliceTimer() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void SliceTimer::lower() {
  // Sequentially consistent, with the thread's parked_ store and raised_
  // load below: either this call sees the thread parked and wakes it, or
  // the thread sees the flag lowered and does not wait.
  raised_.store(false);
  if (parked_.load()) {
    const std::lock_guard lock(mutex_);
    wake_.notify_one();
  }
}

void SliceTimer::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (raised_.load()) {
      parked_.store(true);
      wake_.wait(lock, [this] { return stopping_ || !raised_.load(); });
      parked_.store(false);
      continue;
    }
    if (wake_.wait_for(lock, period_, [this] { return stopping_; })) break;
    raised_.store(true);
  }
}

}  // namespace desktop
