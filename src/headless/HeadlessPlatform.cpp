#include "headless/HeadlessPlatform.h"

#include <bit>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

bool HeadlessPlatform::InterruptRequested() { return interruptRequested != 0; }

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

int HeadlessPlatform::textWidth(const std::string& text) {
  // The scan measures the newest row of three lists after every number, and
  // a prime's row holds hundreds of residues, so this runs on long texts all
  // the time. Code points are the bytes that are not UTF-8 continuation
  // bytes (10xxxxxx), counted eight bytes at a time: each byte of `lanes`
  // adds 1 per continuation byte, and the lanes are summed before any can
  // pass 255.
  auto codePoints = [](const char* p, std::size_t size) {
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    constexpr std::uint64_t kEvenBytes = 0x00FF00FF00FF00FFULL;
    auto sumLanes = [](std::uint64_t lanes) {
      const std::uint64_t pairs = (lanes & kEvenBytes) + ((lanes >> 8) & kEvenBytes);
      return static_cast<std::size_t>((pairs * 0x0001000100010001ULL) >> 48);
    };
    std::size_t continuation = 0, i = 0;
    while (i + 8 <= size) {
      std::uint64_t lanes = 0;
      for (int words = 0; words < 255 && i + 8 <= size; ++words, i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        lanes += (word & ~(word << 1) & kHigh) >> 7;
      }
      continuation += sumLanes(lanes);
    }
    for (; i < size; ++i) continuation += (static_cast<unsigned char>(p[i]) & 0xC0) == 0x80;
    return size - continuation;
  };
  std::size_t widest = 0;
  const char* p = text.data();
  std::size_t left = text.size();
  while (true) {
    const void* found = std::memchr(p, '\n', left);
    const std::size_t line = found ? static_cast<std::size_t>(static_cast<const char*>(found) - p)
                                   : left;
    std::size_t count = codePoints(p, line);
    if (count > 0 && p[line - 1] == '\r') --count;
    if (count > widest) widest = count;
    if (!found) break;
    p += line + 1;
    left -= line + 1;
  }
  return static_cast<int>(widest * 7);
}

}  // namespace headless
