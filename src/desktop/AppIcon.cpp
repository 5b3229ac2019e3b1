#include "desktop/AppIcon.h"

#include <QPixmap>

namespace desktop {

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

QIcon AppIcon() { return QIcon(QPixmap::fromImage(AppIconImage())); }

}  // namespace desktop
