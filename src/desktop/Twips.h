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

  /// Pixels for a length in twips, rounded to the nearest pixel.
  [[nodiscard]] int px(int twips) const {
    return static_cast<int>(std::lround(twips * dpi / 1440.0));
  }
  /// A control's rectangle in pixels, relative to its container.
  [[nodiscard]] QRect rect(const platform::Rect& twips) const {
    return {px(twips.left), px(twips.top), px(twips.width), px(twips.height)};
  }
};

}  // namespace desktop
