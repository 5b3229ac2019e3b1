// SPDX-License-Identifier: GPL-3.0-or-later
// The framed boxes keep all four border lines at every scale of the screen,
// as the window shows them; CTest runs this file's test also at 150% and
// 200% (QT_SCALE_FACTOR).
#include <QImage>
#include <QPixmap>

#include <algorithm>
#include <cmath>

#include "WindowFixture.h"

namespace desktoptest {
namespace {

enum class Edge { Left, Top, Right, Bottom };

/// Whether the window's picture shows a border line at one edge of a
/// widget: within the edge's logical pixel, one column (row) of device
/// pixels darker than the widget's base colour over the middle 80% of the
/// edge.
bool ShowsBorder(const QImage& picture, double ratio, QWidget& box, Edge edge) {
  const QRect area(box.mapTo(box.window(), QPoint(0, 0)), box.size());
  const QColor base = box.palette().color(box.isEnabled() ? QPalette::Active : QPalette::Disabled,
                                          QPalette::Base);
  const auto device = [ratio](int logical) { return static_cast<int>(std::floor(logical * ratio)); };
  const bool vertical = edge == Edge::Left || edge == Edge::Right;
  int at = 0;
  switch (edge) {
    case Edge::Left: at = area.left(); break;
    case Edge::Top: at = area.top(); break;
    case Edge::Right: at = area.right(); break;
    case Edge::Bottom: at = area.bottom(); break;
  }
  const int from = device(vertical ? area.top() : area.left());
  const int to = device(vertical ? area.bottom() + 1 : area.right() + 1);
  const int margin = (to - from) / 10;
  for (int line = device(at); line < device(at + 1); ++line) {
    int dark = 0;
    for (int along = from + margin; along < to - margin; ++along) {
      const QColor pixel = vertical ? picture.pixelColor(line, along) : picture.pixelColor(along, line);
      if (pixel.lightness() < base.lightness() - 15) ++dark;
    }
    if (dark >= 0.9 * (to - from - 2 * margin)) return true;
  }
  return false;
}

TEST_F(WindowTest, FramedBoxesKeepAllFourBorders) {
  form.ckMore.setChecked(true);  // all lists in view
  settle();
  const QImage picture = window.grab().toImage();
  const double ratio = picture.devicePixelRatio();
  for (const char* name : {"lsPrimes", "lsComp", "lsPseudo", "lsMissed", "lsResistant", "cbtimes",
                           "txSelect"}) {
    SCOPED_TRACE(name);
    for (const Edge edge : {Edge::Left, Edge::Top, Edge::Right, Edge::Bottom}) {
      EXPECT_TRUE(ShowsBorder(picture, ratio, *widget(name), edge))
          << "edge " << static_cast<int>(edge) << " (left, top, right, bottom) at " << ratio;
    }
  }
}

}  // namespace
}  // namespace desktoptest
