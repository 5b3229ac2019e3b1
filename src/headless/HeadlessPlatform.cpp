// SPDX-License-Identifier: GPL-3.0-or-later
#include "headless/HeadlessPlatform.h"

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "headless/MessageText.h"

namespace headless {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t firstSignal = 0;   ///< the first stop signal, or 0
volatile std::sig_atomic_t secondSignal = 0;  ///< the second stop signal, or 0
/// Which of kStopSignals have our handler (those ignored at start do not).
volatile std::sig_atomic_t caught[std::size(kStopSignals)] = {};
bool installed = false;

void Handle(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  // While one stop signal's handler runs, the others wait for it: a second
  // signal arriving in the middle of the first one's count would otherwise
  // be counted as the first and lost.
  sigemptyset(&action.sa_mask);
  for (int s : kStopSignals) sigaddset(&action.sa_mask, s);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

extern "C" void OnStopSignal(int signal) {
  if (firstSignal == 0) {
    firstSignal = signal;
  } else if (secondSignal == 0) {
    secondSignal = signal;
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
      if (caught[i] != 0) Handle(kStopSignals[i], SIG_DFL);
    }
  }
}

}  // namespace

void HeadlessPlatform::InstallStopHandlers() {
  if (installed) return;
  installed = true;
  sigset_t stops;
  sigemptyset(&stops);
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    struct sigaction old {};
    sigaction(kStopSignals[i], nullptr, &old);
    // An ignored signal is the caller's choice (nohup, trap '' HUP): it
    // stays ignored, also after a second signal.
    if (old.sa_handler == SIG_IGN) continue;
    Handle(kStopSignals[i], OnStopSignal);
    caught[i] = 1;
    sigaddset(&stops, kStopSignals[i]);
  }
  pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
}

HoldStopSignals::HoldStopSignals() {
  sigset_t held;
  sigemptyset(&held);
  for (int s : kStopSignals) sigaddset(&held, s);
  pthread_sigmask(SIG_BLOCK, &held, &before_);
}

HoldStopSignals::~HoldStopSignals() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

int HeadlessPlatform::FirstSignal() { return firstSignal; }

int HeadlessPlatform::SecondSignal() { return secondSignal; }

void HeadlessPlatform::messageBox(const std::string& text, const std::string& caption,
                                  platform::MessageIcon) {
  if (quietMessages) return;
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), Escaped(text).c_str());
}

}  // namespace headless
