#pragma once
// The program's 16 x 16 icon, drawn in code: white, with three black bars
// of 12 x 2 pixels on rows 3-4, 7-8 and 11-12, columns 2-13.

#include <QIcon>
#include <QImage>

namespace desktop {

[[nodiscard]] QImage AppIconImage();
[[nodiscard]] QIcon AppIcon();

}  // namespace desktop
