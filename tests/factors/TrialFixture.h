// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A window's share of trial division for the factors tests: a fake platform,
// the stop flag, and a status box that the error report paints as the
// window does.

#include <gtest/gtest.h>

#include <string>

#include "factors/TrialDivision.h"
#include "platform/Controls.h"
#include "support/FakePlatform.h"

namespace testsupport {

class TrialFixture : public ::testing::Test {
 protected:
  FakePlatform platform;
  platform::Form form{"F", "CorvanicTest", {}};
  platform::TextBox txErr{"txErr", &form, {}, "Status: Normal"};
  bool stopRequested = false;
  factors::TrialDivisionContext context{platform, stopRequested,
                                        [this](const platform::RunError& error) {
                                          txErr.setText("Error:\r\n" + error.description());
                                        }};
};

}  // namespace testsupport
