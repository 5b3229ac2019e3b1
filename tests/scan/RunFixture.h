// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fresh window whose runs take the filter alone, so that each yield is the
// one after a number, with helpers to act at a given number and to read
// what a run filed and how it ended.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "scan/RunEnd.h"
#include "scan/ScanFixture.h"

namespace scantest {

class RunFixture : public ScanFixture {
 protected:
  RunFixture() {
    // The filter alone decides, so a yield is the one after each number.
    form.ckFermat.setChecked(false);
    SamplingOff();
  }
  /// Runs `step` once, at the yield after the number `n`.
  void AfterNumber(const std::string& n, std::function<void()> step) {
    platform.onEveryYield = [this, n, step, done = false]() mutable {
      if (!done && form.state.curN.toText() == n) {
        done = true;
        step();
      }
    };
  }
  void ExpectIdleAfterRun() {
    EXPECT_FALSE(form.state.isRunning);
    EXPECT_FALSE(form.state.stopRequested);
    EXPECT_FALSE(form.state.isCleared);
    EXPECT_FALSE(form.Timer1.timerEnabled());
    EXPECT_EQ(form.Command2.caption(), "&Clear");
  }
  /// The numbers filed in lsPrimes and lsComp, in increasing order.
  static std::vector<std::string> Filed(const ui::Form1& f) {
    std::vector<std::string> all = Numbers(f.lsPrimes);
    for (const std::string& n : Numbers(f.lsComp)) all.push_back(n);
    std::sort(all.begin(), all.end(), [](const std::string& a, const std::string& b) {
      return std::stod(a) < std::stod(b);
    });
    return all;
  }
  std::vector<std::string> Filed() const { return Filed(form); }
  /// How the last Test press ended; a default end when none has run.
  [[nodiscard]] scan::RunEnd LastEnd() const {
    EXPECT_TRUE(behaviour.lastRunEnd().has_value());
    return behaviour.lastRunEnd().value_or(scan::RunEnd{});
  }
};

}  // namespace scantest
