// SPDX-License-Identifier: GPL-3.0-or-later
// Peak resident memory of the window over a long scan whose rows are long:
//
//   window_memory SECONDS [--no-budget] [--logx=TEXT] [--root] [--window=TEXT] START END
//
// Shows the window (use QT_QPA_PLATFORM=offscreen without a display), sets
// the options through the controls as the user's changes would, presses
// Test, and after SECONDS presses the second button (a pause after the
// number under test); when the run has ended it prints the peak resident
// memory (VmHWM) in kB, the rows each result list holds and the bytes of row
// text they keep, and exits. --no-budget lifts the lists' row-text budget,
// as the program had none before it.

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "../ProcStatus.h"
#include "desktop/MainWindow.h"
#include "desktop/QtPlatform.h"
#include "ui/Form1.h"
#include "window/Behaviour.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: window_memory SECONDS [--no-budget] [--logx=T] [--root] "
                         "[--window=T] START END\n");
    return 2;
  }
  const int seconds = std::atoi(argv[1]);
  QApplication app(argc, argv);
  QApplication::setFont(desktop::MainWindow::RegularFont());
  desktop::QtPlatform platform;
  ui::Form1 form(platform);
  desktop::MainWindow window(form, platform);
  window::Behaviour behaviour(form);
  window.showCentred();

  for (int i = 2; i < argc - 2; ++i) {
    const std::string arg = argv[i];
    if (arg == "--no-budget") {
      form.rowTextBudget().setLimit(std::numeric_limits<std::size_t>::max());
    } else if (arg.rfind("--logx=", 0) == 0) {
      form.txLogx.setText(arg.substr(7));
    } else if (arg == "--root") {
      form.ckCube.setChecked(true);
    } else if (arg.rfind("--window=", 0) == 0) {
      form.txCubeRoot.setText(arg.substr(9));
    } else {
      std::fprintf(stderr, "window_memory: unknown option %s\n", arg.c_str());
      return 2;
    }
  }
  form.txStart.setText(argv[argc - 2]);
  form.txEnd.setText(argv[argc - 1]);

  QTimer::singleShot(seconds * 1000, &window, [&form] { form.Command2.click(); });
  QTimer::singleShot(200, &window, [&form] {
    form.Command1.click();  // returns when the run has ended
    std::printf("peak_rss_kb %ld\n", ProcStatusKb("VmHWM"));
    for (const platform::ListBox* list :
         {&form.lsPrimes, &form.lsComp, &form.lsPseudo, &form.lsMissed, &form.lsResistant}) {
      std::printf("%s rows %d, text %zu bytes\n", list->name().c_str(), list->listCount(),
                  list->textBytes());
    }
    std::fflush(stdout);
    QCoreApplication::exit(0);
  });
  return QApplication::exec();
}
