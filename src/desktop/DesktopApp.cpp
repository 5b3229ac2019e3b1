// Placeholder window until the desktop lands.
#include "desktop/DesktopApp.h"

#include <QApplication>
#include <QWidget>

namespace desktop {
int RunDesktop(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("CorvanicTest");
  window.show();
  return app.exec();
}
}  // namespace desktop
