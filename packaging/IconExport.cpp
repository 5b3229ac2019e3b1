// Build-time tool: writes the program's icon as freedesktop theme icons,
//   corvanic_icon_export DIR NAME
// gives DIR/hicolor/<N>x<N>/apps/NAME.png for N = 16 ... 256 and
// DIR/hicolor/scalable/apps/NAME.svg, all from desktop::AppIconImage.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>

#include "desktop/AppIcon.h"

namespace {

constexpr int kSizes[] = {16, 32, 48, 64, 128, 256};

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
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DIR NAME\n", argv[0]);
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/hicolor/");
  const QString name = QString::fromLocal8Bit(argv[2]);
  bool ok = Put(root + QStringLiteral("scalable/apps"), name + QStringLiteral(".svg"),
                desktop::AppIconSvg());
  for (const int size : kSizes) {
    ok = ok && Put(root + QStringLiteral("%1x%1/apps").arg(size), name + QStringLiteral(".png"),
                   Png(desktop::AppIconImageAt(size)));
  }
  if (!ok) {
    std::fprintf(stderr, "%s: cannot write the icons under %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
