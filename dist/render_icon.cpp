// Renders the tool's own icon (128, 32 x 32 XPM) as PNG files for the desktop's icon theme, so
// that the installed icon is the picture the window shows, not a copy that can drift from it.
//
//   d700_render_icon FOLDER SIZE...   writes FOLDER/SIZExSIZE/apps/d700bk.png for each SIZE
//
// Whole multiples of 32 are scaled pixel for pixel and stay sharp; any other size is scaled up
// pixel for pixel to twice its size or more and then averaged down, which keeps the edges as
// even as a size that is no multiple allows.
#include <QDir>
#include <QImage>
#include <QString>
#include <cstdio>
#include <cstdlib>

#include "res/icons.h"
#include "res/resource.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FOLDER SIZE...\n", argv[0]);
    return 2;
  }
  const QImage icon(res::IconXpm(res::IDR_MAINFRAME));
  if (icon.isNull()) {
    std::fprintf(stderr, "the application icon does not read as XPM\n");
    return 1;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  for (int i = 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size <= 0 || size > 1024) {
      std::fprintf(stderr, "not a size: %s\n", argv[i]);
      return 2;
    }
    QImage picture;
    if (size % icon.width() == 0) {
      picture = icon.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    } else {
      const int up = icon.width() * ((2 * size + icon.width() - 1) / icon.width());
      picture = icon.scaled(up, up, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                    .scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    const QString dir = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
    const QString file = dir + QStringLiteral("/d700bk.png");
    if (!QDir().mkpath(dir) || !picture.save(file, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", file.toLocal8Bit().constData());
      return 1;
    }
  }
  return 0;
}
