#include "headless/HeadlessPlatform.h"

#include <sys/time.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "headless/MessageText.h"
#include "scan/RunControl.h"
#include "ui/Form1.h"

namespace headless {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr long kHeartbeatMicroseconds = 100000;

volatile std::sig_atomic_t firstSignal = 0;   ///< the first stop signal, or 0
volatile std::sig_atomic_t secondSignal = 0;  ///< the second stop signal, or 0
volatile std::sig_atomic_t stopSignalSeen = 0;  ///< any stop signal not yet acted on
volatile std::sig_atomic_t heartbeat = 0;     ///< a heartbeat not yet acted on

void Handle(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

extern "C" void OnStopSignal(int signal) {
  if (firstSignal == 0) {
    firstSignal = signal;
  } else if (secondSignal == 0) {
    secondSignal = signal;
    for (int s : kStopSignals) Handle(s, SIG_DFL);
  }
  stopSignalSeen = 1;
}

extern "C" void OnHeartbeat(int) { heartbeat = 1; }

void SetHeartbeat(long microseconds) {
  itimerval interval{};
  interval.it_interval.tv_usec = microseconds;
  interval.it_value.tv_usec = microseconds;
  setitimer(ITIMER_REAL, &interval, nullptr);
}

}  // namespace

void HeadlessPlatform::CatchSignals() {
  firstSignal = 0;
  secondSignal = 0;
  stopSignalSeen = 0;
  heartbeat = 0;
  for (int s : kStopSignals) Handle(s, OnStopSignal);
  Handle(SIGALRM, OnHeartbeat);
  SetHeartbeat(kHeartbeatMicroseconds);
}

void HeadlessPlatform::StopHeartbeat() { SetHeartbeat(0); }

int HeadlessPlatform::FirstSignal() { return firstSignal; }

void HeadlessPlatform::yield() {
  if (stopSignalSeen != 0) [[unlikely]] onSignal();
  if (heartbeat != 0) [[unlikely]] {
    heartbeat = 0;
    if (onHeartbeat) onHeartbeat();
  }
}

void HeadlessPlatform::onSignal() {
  stopSignalSeen = 0;
  if (secondSignal != 0) {
    if (onStopAtOnce) onStopAtOnce(secondSignal);
    std::_Exit(128 + secondSignal);
  }
  if (!pauseSent_ && form_ != nullptr) {
    pauseSent_ = true;
    scan::PauseRun(*form_);
  }
}

void HeadlessPlatform::messageBox(const std::string& text, const std::string& caption,
                                  platform::MessageIcon) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), Escaped(text).c_str());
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
