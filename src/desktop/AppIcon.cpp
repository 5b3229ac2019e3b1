// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/AppIcon.h"

#include <QColor>
#include <QPixmap>

namespace desktop {

// Paints the icon pixel by pixel into a raster and derives every other form from it: a QIcon, an
// enlarged copy, and SVG text read back from the pixels. Each call draws afresh; nothing is
// cached.
QImage AppIconImage() {
  QImage image(16, 16, QImage::Format_RGB32);  // no alpha: every pixel opaque
  image.fill(Qt::white);
  for (const int top : {3, 7, 11}) {
    for (int y = top; y < top + 2; ++y) {
      for (int x = 2; x <= 13; ++x) image.setPixel(x, y, qRgb(0, 0, 0));
    }
  }
  return image;
}

// QPixmap needs a QGuiApplication to exist first; the QImage functions here do not.
QIcon AppIcon() { return QIcon(QPixmap::fromImage(AppIconImage())); }

QImage AppIconImageAt(int size) {
  // Checked only where Qt assertions are compiled in. Size 48 scales by 3, making each bar 36 x 6.
  Q_ASSERT(size > 0 && size % 16 == 0);
  // Nearest-neighbour scaling by a whole factor keeps the bars' edges sharp.
  return AppIconImage().scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QByteArray AppIconSvg() {
  const QImage image = AppIconImage();
  const QRgb background = qRgb(255, 255, 255);
  QByteArray svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" "
      "viewBox=\"0 0 16 16\" shape-rendering=\"crispEdges\">\n"
      "  <rect x=\"0\" y=\"0\" width=\"16\" height=\"16\" fill=\"#ffffff\"/>\n";
  for (int y = 0; y < image.height(); ++y) {
    // No increment: the inner loop moves x past each run. Row 3 splits into 0-1, 2-13 and 14-15;
    // only the middle is written, as x 2, width 12.
    for (int x = 0; x < image.width();) {
      const QRgb colour = image.pixel(x, y);
      const int left = x;
      while (x < image.width() && image.pixel(x, y) == colour) ++x;
      if (colour == background) continue;
      svg += "  <rect x=\"" + QByteArray::number(left) + "\" y=\"" + QByteArray::number(y) +
             "\" width=\"" + QByteArray::number(x - left) + "\" height=\"1\" fill=\"" +
             QColor(colour).name().toLatin1() + "\"/>\n";
    }
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace desktop
