// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the Root window carries from one number to the next. Each step of
// the window (the root n^(1/txExp), each bound times the root) that fails,
// its result beyond a double, keeps the value the number before left; a
// fresh window starts those values at 0. A run that starts in the middle
// of a range on a fresh window therefore gets the rows of one run only when
// no step fails for some numbers of the range and not for others: a step
// that fails for every number keeps 0 throughout, and one that never fails
// is a function of n alone. The rule follows RootSampling (Stages.cpp) step
// by step and sits beside it.

#include <optional>
#include <string>

#include "scan/RunControl.h"

namespace scan {

/// The options of the Root window, as the window's fields hold them.
struct RootOptions {
  bool on = false;     ///< ckCube checked
  std::string exp;     ///< txExp
  std::string window;  ///< txCubeRoot
};

/// A text of the Root options whose step fails for some numbers of a range
/// and not for others.
struct RootCarry {
  enum class Step { Root, Bound };
  Step step = Step::Root;  ///< the root n^(1/txExp), or a window bound times it
  std::string text;        ///< txExp, or the bound's part of txCubeRoot
};

/// Nothing when every number from `range.startN` to `range.endN` gets the
/// same rows whether the Root window values come from the number before it
/// or start at 0; otherwise the first step that carries a value.
[[nodiscard]] std::optional<RootCarry> RootWindowCarries(const RootOptions& root,
                                                         const Range& range);

}  // namespace scan
