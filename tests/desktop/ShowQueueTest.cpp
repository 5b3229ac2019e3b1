// SPDX-License-Identifier: GPL-3.0-or-later
// The window's queued shows against the scan's yields: while a yield passes
// Qt's events, the shows it queued are held back for its repaints (holds
// nest, as yields can); a repaint, or the first pass after the last hold
// has gone, runs them.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <optional>

#include "desktop/ShowQueue.h"

namespace {

TEST(ShowQueue, HeldPassesOfTheLoopRunNoShows) {
  desktop::ShowQueue shows;
  bool pending = false;
  int runs = 0;
  shows.add(pending, [&runs] { ++runs; });
  {
    const desktop::ShowQueue::Hold outer(&shows);
    {
      const desktop::ShowQueue::Hold inner(&shows);
      QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(pending);
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(pending);

  shows.add(pending, [&runs] { ++runs; });
  {
    const desktop::ShowQueue::Hold held(&shows);
    shows.flush();
    EXPECT_EQ(runs, 2);
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(runs, 2);
}

// A hold ends with its scope also when the pass it guards leaves by an
// exception (a handler's error): the queue does not stay held for good.
TEST(ShowQueue, AHoldLeftByAnExceptionStillReleases) {
  desktop::ShowQueue shows;
  bool pending = false;
  int runs = 0;
  shows.add(pending, [&runs] { ++runs; });
  try {
    const desktop::ShowQueue::Hold held(&shows);
    throw 1;
  } catch (int) {
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(runs, 1);
  const desktop::ShowQueue::Hold nothing(nullptr);  // a window without a queue
}

}  // namespace
