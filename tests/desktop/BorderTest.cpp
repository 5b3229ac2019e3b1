// The framed boxes keep their right and bottom border lines at every scale
// of the screen, as the window shows them; CTest runs this file's test also
// at 150% and 200% (QT_SCALE_FACTOR).
#include <QImage>
#include <QPixmap>

#include <algorithm>
#include <cmath>

#include "WindowFixture.h"

namespace desktoptest {
namespace {

/// Whether the window's picture shows a border line at the right (or
/// bottom) edge of a widget: within the last logical pixel of the widget,
/// one column (row) of device pixels darker than the widget's base colour
/// over the middle 80% of the edge.
bool ShowsBorder(const QImage& picture, double ratio, QWidget& box, bool right) {
  const QRect area(box.mapTo(box.window(), QPoint(0, 0)), box.size());
  const QColor base = box.palette().color(box.isEnabled() ? QPalette::Active : QPalette::Disabled,
                                          QPalette::Base);
  const auto device = [ratio](int logical) { return static_cast<int>(std::floor(logical * ratio)); };
  const int edgeEnd = device(right ? area.right() + 1 : area.bottom() + 1);
  const int edgeStart = device(right ? area.right() : area.bottom());
  const int from = device(right ? area.top() : area.left());
  const int to = device(right ? area.bottom() + 1 : area.right() + 1);
  const int margin = (to - from) / 10;
  for (int line = edgeStart; line < edgeEnd; ++line) {
    int dark = 0;
    for (int along = from + margin; along < to - margin; ++along) {
      const QColor pixel = right ? picture.pixelColor(line, along) : picture.pixelColor(along, line);
      if (pixel.lightness() < base.lightness() - 15) ++dark;
    }
    if (dark >= 0.9 * (to - from - 2 * margin)) return true;
  }
  return false;
}

TEST_F(WindowTest, FramedBoxesKeepTheirRightAndBottomBorders) {
  form.ckMore.setChecked(true);  // all lists in view
  settle();
  const QImage picture = window.grab().toImage();
  const double ratio = picture.devicePixelRatio();
  for (const char* name : {"lsPrimes", "lsComp", "lsPseudo", "lsMissed", "lsResistant", "cbtimes",
                           "txSelect"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(ShowsBorder(picture, ratio, *widget(name), true)) << "right border at " << ratio;
    EXPECT_TRUE(ShowsBorder(picture, ratio, *widget(name), false)) << "bottom border at " << ratio;
  }
}

}  // namespace
}  // namespace desktoptest
