// The desktop program: the Qt application, the platform, Form1 and its
// window.
#include "desktop/DesktopApp.h"

#include <QApplication>
#include <QStyleFactory>

#include "desktop/AppIcon.h"

namespace desktop {

void SetUpApplication() {
  QApplication::setApplicationName(platform::kProgramTitle);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setWindowIcon(AppIcon());
  QApplication::setFont(MainWindow::RegularFont());
}

int RunDesktop(int argc, char** argv) {
  QApplication app(argc, argv);
  SetUpApplication();
  Session session;
  session.window.showCentred();
  return QApplication::exec();
}

}  // namespace desktop
