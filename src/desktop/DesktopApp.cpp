// SPDX-License-Identifier: GPL-3.0-or-later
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
  // Matches the window to its installed desktop entry (and so to the menu's
  // icon) on desktops that go by the entry's name, such as Wayland.
  QGuiApplication::setDesktopFileName(QStringLiteral(CORVANIC_APP_ID));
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
