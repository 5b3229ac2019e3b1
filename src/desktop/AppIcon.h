// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's 16 x 16 icon, drawn in code: white, with three black bars
// of 12 x 2 pixels on rows 3-4, 7-8 and 11-12, columns 2-13.
//
// AppIconImage is the one drawing. The theme icons that the install rules
// ship (hicolor PNGs and a scalable SVG) are made from it at build time by
// AppIconImageAt and AppIconSvg, so the menu shows what the window shows.

#include <QByteArray>
#include <QIcon>
#include <QImage>

namespace desktop {

[[nodiscard]] QImage AppIconImage();
[[nodiscard]] QIcon AppIcon();

/// The icon at size x size pixels, each icon pixel a solid square; size must
/// be a positive multiple of 16.
[[nodiscard]] QImage AppIconImageAt(int size);

/// The icon as an SVG document on a 16 x 16 grid: the white square and one
/// rectangle per run of same-coloured, non-white pixels in a row.
[[nodiscard]] QByteArray AppIconSvg();

}  // namespace desktop
