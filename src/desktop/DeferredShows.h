#pragma once
// Changes of controls that their widgets take up together, later.

#include <QTimer>

#include <functional>
#include <vector>

namespace desktop {

/// Shows that wait for the next pass of the event loop, or for a repaint
/// that comes first. The scan changes some controls after every number (the
/// LogB bound's caption, the prime count, the lists' rows), and laying out a
/// label's text or a list's scroll range costs more than a number, so such a
/// change reaches its widget at most once per pass. While a scan runs, its
/// yield holds them back, so that they reach the widgets only with its
/// repaints (one per screen refresh), not with every pass of the loop.
class DeferredShows {
 public:
  DeferredShows();
  /// Queues a show; `pending` is set until it has run (the caller queues
  /// only when it is not set).
  void add(bool& pending, std::function<void()> show);
  /// Runs the queued shows now.
  void flush();
  /// While held, a pass of the event loop runs no shows: they wait for
  /// flush(), or for the first pass after the last release().
  void hold() { ++holds_; }
  void release();

 private:
  struct Entry {
    bool* pending;
    std::function<void()> show;
  };
  std::vector<Entry> queued_;
  int holds_ = 0;  ///< holds not yet released (a yield can run inside another's pass)
  QTimer timer_;  ///< zero-interval, single shot: the next pass of the loop
};

}  // namespace desktop
