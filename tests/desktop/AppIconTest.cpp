// SPDX-License-Identifier: GPL-3.0-or-later
// The theme icons made from the window's icon: every size shows the same
// three bars, and the SVG draws exactly the window's pixels.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRegularExpression>
#include <QString>

#include "desktop/AppIcon.h"

namespace {

/// The icon as its header describes it, on the 16 x 16 grid.
bool OnBar(int x, int y) {
  const bool barRow = (y >= 3 && y <= 4) || (y >= 7 && y <= 8) || (y >= 11 && y <= 12);
  return barRow && x >= 2 && x <= 13;
}

TEST(AppIcon, EverySizeScalesTheSameBars) {
  for (const int size : {16, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE(size);
    const QImage image = desktop::AppIconImageAt(size);
    ASSERT_EQ(image.size(), QSize(size, size));
    const int cell = size / 16;
    int wrong = 0;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        const QRgb want = OnBar(x / cell, y / cell) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
        if (image.pixel(x, y) != want) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(AppIcon, SvgDrawsTheWindowsPixels) {
  const QString svg = QString::fromUtf8(desktop::AppIconSvg());
  ASSERT_TRUE(svg.contains(QStringLiteral("viewBox=\"0 0 16 16\"")));
  // Paint the SVG's rectangles in document order onto a blank grid.
  QImage drawn(16, 16, QImage::Format_RGB32);
  drawn.fill(Qt::red);
  const QRegularExpression rect(QString::fromUtf8(
      R"re(<rect x="(\d+)" y="(\d+)" width="(\d+)" height="(\d+)" fill="(#[0-9a-f]{6})"/>)re"));
  int rects = 0;
  for (const QRegularExpressionMatch& m : rect.globalMatch(svg)) {
    ++rects;
    const int left = m.captured(1).toInt(), top = m.captured(2).toInt();
    const int width = m.captured(3).toInt(), height = m.captured(4).toInt();
    for (int y = top; y < top + height; ++y) {
      for (int x = left; x < left + width; ++x) drawn.setPixel(x, y, QColor(m.captured(5)).rgb());
    }
  }
  EXPECT_EQ(rects, svg.count(QStringLiteral("<rect")));
  EXPECT_EQ(drawn, desktop::AppIconImage());
}

}  // namespace
