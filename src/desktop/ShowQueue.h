// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Changes of controls that their widgets take up together, later.

#include <QTimer>

#include <functional>
#include <vector>

namespace desktop {

/// Shows (a control's change brought into its widget) that wait for the
/// next pass of the event loop, or for a repaint that comes first. The scan
/// changes some controls after every number (the LogB bound's caption, the
/// prime count, the lists' rows), and laying out a label's text or a list's
/// scroll range costs more than a number, so such a change reaches its
/// widget at most once per pass. While a scan runs, its yield holds them
/// back, so that they reach the widgets only with its repaints (one per
/// screen refresh), not with every pass of the loop.
class ShowQueue {
 public:
  /// While a Hold lives, a pass of the event loop runs no shows: they wait
  /// for flush(), or for the first pass after the last Hold has gone. Holds
  /// nest (a yield can run inside another's pass); a null queue holds
  /// nothing.
  class Hold {
   public:
    explicit Hold(ShowQueue* queue) : queue_(queue) {
      if (queue_ != nullptr) ++queue_->holds_;
    }
    ~Hold() {
      if (queue_ != nullptr) queue_->release();
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    ShowQueue* queue_;
  };

  ShowQueue();
  /// Queues a show; `pending` is set until it has run (the caller queues
  /// only when it is not set).
  void add(bool& pending, std::function<void()> show);
  /// Runs the queued shows now.
  void flush();

 private:
  void release();

  struct Entry {
    bool* pending;
    std::function<void()> show;
  };
  std::vector<Entry> queued_;
  int holds_ = 0;  ///< Holds alive
  QTimer timer_;  ///< zero-interval, single shot: the next pass of the loop
};

}  // namespace desktop
