// The desktop program: the Qt application, the platform, Form1 and its
// window. Two switches that the help text does not list serve the scripts
// in scripts/ and bench/:
//   --screenshot FILE [--expanded] [--scan START END]
//       shows the window (expanded), optionally runs a scan to its end, saves
//       the window's picture to FILE and exits;
//   --bench-scan START END
//       runs a scan in the window from the Test press to the run's end and
//       prints the elapsed time, the worst delay of a 20 ms probe timer and
//       the resident memory, then exits;
//   --click NAME (any number of times, before --screenshot or --bench-scan)
//       clicks the check box of that control name first, as the user would
//       (ckFermat switches the Fermat test off, and so on).
#include "desktop/DesktopApp.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleFactory>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/AppIcon.h"
#include "desktop/MainWindow.h"
#include "desktop/QtPlatform.h"
#include "ui/Form1.h"
#include "window/Behaviour.h"

namespace desktop {

namespace {

struct WindowRun {
  std::optional<std::string> screenshot;  ///< picture file
  bool expanded = false;
  std::optional<std::pair<std::string, std::string>> scan;  ///< range to scan first
  bool bench = false;
  std::vector<std::string> clicks;  ///< check boxes to click before the run
};

WindowRun ReadSwitches(int argc, char** argv) {
  WindowRun run;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--screenshot" && i + 1 < argc) {
      run.screenshot = argv[++i];
    } else if (arg == "--expanded") {
      run.expanded = true;
    } else if (arg == "--click" && i + 1 < argc) {
      run.clicks.emplace_back(argv[++i]);
    } else if ((arg == "--scan" || arg == "--bench-scan") && i + 2 < argc) {
      run.scan = std::make_pair(std::string(argv[i + 1]), std::string(argv[i + 2]));
      run.bench = arg == "--bench-scan";
      i += 2;
    }
  }
  return run;
}

/// Resident memory of this process in kB (VmRSS), 0 when unknown.
long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

/// Types the range into the two fields, as the user would, and presses Test;
/// returns when the run has ended.
void ScanInWindow(MainWindow& window, const std::string& start, const std::string& end) {
  ui::Form1& form = window.form();
  static_cast<QLineEdit*>(window.widgetOf(form.txStart))->setText(QString::fromStdString(start));
  static_cast<QLineEdit*>(window.widgetOf(form.txEnd))->setText(QString::fromStdString(end));
  static_cast<QPushButton*>(window.widgetOf(form.Command1))->click();
}

void RunScripted(MainWindow& window, const WindowRun& run) {
  if (run.expanded) static_cast<QCheckBox*>(window.widgetOf(window.form().ckMore))->click();
  for (const std::string& name : run.clicks) {
    auto* box = window.findChild<QCheckBox*>(QString::fromStdString(name));
    if (box != nullptr) {
      box->click();
    } else {
      std::fprintf(stderr, "--click: no check box named %s\n", name.c_str());
    }
  }
  if (run.bench) {
    // The probe stands for a click or key press: how late is it handled?
    QElapsedTimer sinceProbe;
    qint64 worstDelay = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, &window, [&] {
      worstDelay = std::max(worstDelay, sinceProbe.restart() - 20);
    });
    probe.start(20);
    sinceProbe.start();
    QElapsedTimer elapsed;
    elapsed.start();
    ScanInWindow(window, run.scan->first, run.scan->second);
    const qint64 ms = elapsed.elapsed();
    probe.stop();
    std::printf("window_ms %lld\nworst_probe_delay_ms %lld\nvmrss_kb %ld\n",
                static_cast<long long>(ms), static_cast<long long>(worstDelay), ResidentKb());
    std::fflush(stdout);
    QCoreApplication::exit(0);
    return;
  }
  if (run.scan) ScanInWindow(window, run.scan->first, run.scan->second);
  // Let the last updates paint before the picture is taken.
  QTimer::singleShot(300, &window, [&window, file = *run.screenshot] {
    const bool saved = window.grab().save(QString::fromStdString(file), "PNG");
    if (!saved) std::fprintf(stderr, "screenshot: cannot write %s\n", file.c_str());
    QCoreApplication::exit(saved ? 0 : 1);
  });
}

}  // namespace

int RunDesktop(int argc, char** argv) {
  const WindowRun run = ReadSwitches(argc, argv);
  QApplication app(argc, argv);
  QApplication::setApplicationName(platform::kProgramTitle);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setWindowIcon(AppIcon());
  // Matches the window to its installed desktop entry (and so to the menu's
  // icon) on desktops that go by the entry's name, such as Wayland.
  QGuiApplication::setDesktopFileName(QStringLiteral(CORVANIC_APP_ID));
  QApplication::setFont(MainWindow::RegularFont());

  QtPlatform platform;
  ui::Form1 form(platform);
  MainWindow window(form, platform);
  window::Behaviour behaviour(form);
  window.showCentred();

  if (run.screenshot || run.bench) {
    QTimer::singleShot(200, &window, [&window, &run] { RunScripted(window, run); });
  }
  return QApplication::exec();
}

}  // namespace desktop
