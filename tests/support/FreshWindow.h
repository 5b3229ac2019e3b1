// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fresh window as each host builds it: the fake platform, Form1 over it,
// and window::Behaviour, which wires Form1's events and runs its load
// handling (narrow layout, "Auto", the Root fields disabled). One per test,
// or one per case of a table, so that no case sees another's state.

#include <gtest/gtest.h>

#include "support/FakePlatform.h"
#include "ui/Form1.h"
#include "window/Behaviour.h"

namespace testsupport {

struct FreshWindow {
  FakePlatform platform;
  ui::Form1 form{platform};
  window::Behaviour behaviour{form};
};

/// A test fixture over a FreshWindow: `platform`, `form` and `behaviour`
/// are members of the test.
class FreshWindowTest : public ::testing::Test, protected FreshWindow {};

}  // namespace testsupport
