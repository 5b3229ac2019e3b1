// The stop signals' handlers count the first and the second signal; one
// signal arriving while another's handler runs must wait for it, or the two
// counts could overwrite each other and the second signal be lost.

#include <gtest/gtest.h>
#include <signal.h>

#include "headless/HeadlessPlatform.h"

namespace {

TEST(StopSignals, EachHandlerHoldsTheOthersBackWhileItRuns) {
  headless::HeadlessPlatform::CatchSignals();
  headless::HeadlessPlatform::StopHeartbeat();
  for (const int caught : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction action {};
    ASSERT_EQ(sigaction(caught, nullptr, &action), 0);
    for (const int other : {SIGINT, SIGTERM, SIGHUP}) {
      EXPECT_EQ(sigismember(&action.sa_mask, other), 1) << caught << " lets " << other << " in";
    }
  }
}

}  // namespace
