// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Twips (1/1440 inch) to pixels at the screen's logical DPI: 15 twips per
// pixel at 96 DPI. Every position and size of the window's controls passes
// through here.

#include <QRect>

#include <cmath>

#include "platform/Controls.h"

namespace desktop {

struct TwipScale {
  double dpi = 96.0;  ///< logical dots per inch of the screen the window is on
  /// Logical pixels per step of the layout. At a fractional device pixel
  /// ratio (150%) a logical pixel is not a whole number of device pixels: a
  /// widget whose top or left edge fell between two device pixels would lose
  /// that border line to its clip. With every place and size a multiple of
  /// the step, each edge lies on a device pixel.
  int step = 1;

  /// The step for a device pixel ratio: the fewest logical pixels that make
  /// whole device pixels (2 at 150%, 4 at 125%; 1 when no small step does).
  [[nodiscard]] static int StepFor(double devicePixelRatio) {
    for (int step = 1; step <= 8; ++step) {
      const double device = step * devicePixelRatio;
      if (std::abs(device - std::round(device)) < 1e-6) return step;
    }
    return 1;
  }

  /// Pixels for a length in twips, rounded to the nearest step.
  [[nodiscard]] int px(int twips) const {
    return static_cast<int>(std::lround(twips * dpi / 1440.0 / step)) * step;
  }
  /// A control's rectangle in pixels, relative to its container.
  [[nodiscard]] QRect rect(const platform::Rect& twips) const {
    return {px(twips.left), px(twips.top), px(twips.width), px(twips.height)};
  }
};

}  // namespace desktop
