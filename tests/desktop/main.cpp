// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop tests run real widgets: one QApplication for the whole
// program, Qt's offscreen platform unless the caller chose another, the
// Fusion style the program uses.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStyleFactory>

#include "desktop/MainWindow.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setFont(desktop::MainWindow::RegularFont());
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
