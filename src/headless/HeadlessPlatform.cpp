#include "headless/HeadlessPlatform.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "scan/RunControl.h"
#include "ui/Form1.h"

namespace headless {

namespace {

volatile std::sig_atomic_t interruptRequested = 0;

extern "C" void OnInterrupt(int) {
  interruptRequested = 1;
  // A second Ctrl+C ends the program at once.
  std::signal(SIGINT, SIG_DFL);
}

}  // namespace

void HeadlessPlatform::CatchInterrupt() {
  interruptRequested = 0;
  std::signal(SIGINT, OnInterrupt);
}

void HeadlessPlatform::ReleaseInterrupt() { std::signal(SIGINT, SIG_DFL); }

void HeadlessPlatform::yield() {
  if (interruptRequested != 0 && !pauseSent_ && form_ != nullptr) {
    pauseSent_ = true;
    scan::PauseRun(*form_);
  }
  if ((++yields_ & kClockMask) == 0) lookAtClock();
}

void HeadlessPlatform::lookAtClock() {
  if (form_ == nullptr) return;
  const Clock::time_point now = Clock::now();
  if (!form_->Timer1.timerEnabled()) {
    timerRunning_ = false;
  } else if (!timerRunning_) {
    timerRunning_ = true;
    nextTick_ = now + std::chrono::milliseconds(form_->Timer1.interval());
  } else if (now >= nextTick_) {
    nextTick_ = now + std::chrono::milliseconds(form_->Timer1.interval());
    form_->Timer1.fire();
  }
  if (onProgress && now >= nextProgress_) {
    nextProgress_ = now + std::chrono::milliseconds(100);
    onProgress();
  }
}

void HeadlessPlatform::messageBox(const std::string& text, const std::string& caption,
                                  platform::MessageIcon) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

void HeadlessPlatform::endProgram() {
  if (onEnd) onEnd();
  std::fflush(stdout);
  std::exit(0);
}

}  // namespace headless
