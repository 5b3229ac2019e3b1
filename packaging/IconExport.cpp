// SPDX-License-Identifier: GPL-3.0-or-later
// Build-time tool: writes the program's icon as freedesktop theme icons,
//   corvanic_icon_export DIR NAME SIZE...
// gives DIR/hicolor/<SIZE>x<SIZE>/apps/NAME.png for each SIZE (a multiple
// of 16) and DIR/hicolor/scalable/apps/NAME.svg, all from
// desktop::AppIconImage.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>

#include "desktop/AppIcon.h"

namespace {

QByteArray Png(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return {};
  return bytes;
}

/// Writes bytes to folder/file, making the folder; false on any failure.
bool Put(const QString& folder, const QString& file, const QByteArray& bytes) {
  if (bytes.isEmpty() || !QDir().mkpath(folder)) return false;
  QFile out(folder + QLatin1Char('/') + file);
  return out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
         out.write(bytes) == bytes.size() && out.flush();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s DIR NAME SIZE...\n", argv[0]);
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/hicolor/");
  const QString name = QString::fromLocal8Bit(argv[2]);
  bool ok = Put(root + QStringLiteral("scalable/apps"), name + QStringLiteral(".svg"),
                desktop::AppIconSvg());
  for (int i = 3; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size <= 0 || size % 16 != 0) {
      std::fprintf(stderr, "%s: %s is not a positive multiple of 16\n", argv[0], argv[i]);
      return 2;
    }
    ok = ok && Put(root + QStringLiteral("%1x%1/apps").arg(size), name + QStringLiteral(".png"),
                   Png(desktop::AppIconImageAt(size)));
  }
  if (!ok) {
    std::fprintf(stderr, "%s: cannot write the icons under %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
