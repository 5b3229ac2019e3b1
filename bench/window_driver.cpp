// SPDX-License-Identifier: GPL-3.0-or-later
// Drives the real window for the scripts that picture and time it
// (scripts/screenshot, bench/window_speed.sh, bench/window_clock.sh). It
// builds the same window as the program and works it as a user would: types
// the range, presses the buttons. Before any of the runs below,
//   --click NAME (any number of times) clicks that check box first, as the
//   user would (ckFermat switches the Fermat test off, and so on).
//
//   window_driver --screenshot FILE [--expanded] [--scan START END] [--focus NAME]
//                 [--show-row LIST]
//       shows the window (expanded), optionally scans START..END to its end,
//       puts the last row of LIST into the row box, gives the control NAME
//       the focus as Tab would, saves the window's picture to FILE.
//   window_driver --bench-scan START END
//       scans START..END from the Test press to the run's end and prints the
//       wall and CPU time, the worst delay of a 20 ms probe timer (how late a
//       click or key would be handled) and the resident memory.
//   window_driver --row-box CHARS
//       puts a row of CHARS digits into the row box as the program does, then
//       pastes CHARS digits into it as the user does, and prints how long
//       each took until painted and the CPU time of the idle second after.
//   window_driver --clock-check SECONDS [--pause-at S --pause-for P] [--scan START END]
//       scans a long range (or START..END) for SECONDS of running time
//       (optionally paused at S seconds for P seconds and resumed with Test)
//       and prints, about every second, the running wall time against the
//       elapsed clock.
//   window_driver --key-probe SECONDS --scan START END
//       scans START..END and, for SECONDS, presses Tab and Shift+Tab in turn
//       five times a second from outside the event loop (a thread, as a key
//       reaches the program from the display server), and prints how long
//       each press took until the control it focused had painted: the
//       median and the worst.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ProcStatus.h"
#include "desktop/DesktopApp.h"

namespace {

using desktop::MainWindow;

struct Script {
  std::optional<std::string> screenshot;  ///< picture file
  bool expanded = false;
  std::optional<std::pair<std::string, std::string>> scan;  ///< range to scan first
  bool bench = false;
  int clockSeconds = 0;  ///< running seconds of the clock check; 0: none
  int pauseAt = -1;      ///< running second at which the clock check pauses
  int pauseFor = 0;      ///< seconds the pause lasts
  std::string focus;     ///< control to focus before the picture
  std::string showRow;   ///< list whose last row goes into the row box before the picture
  long rowBoxChars = 0;  ///< size of the row box's texts; 0: no row box check
  int keyProbeSeconds = 0;  ///< seconds of key presses during the scan; 0: none
  std::vector<std::string> clicks;  ///< check boxes to click before the run
};

int Usage() {
  std::fprintf(stderr,
               "usage: window_driver [--click NAME]... RUN, RUN one of\n"
               "       --screenshot FILE [--expanded] [--scan START END] [--focus NAME] [--show-row LIST]\n"
               "       --bench-scan START END\n"
               "       --row-box CHARS\n"
               "       --clock-check SECONDS [--pause-at S --pause-for P] [--scan START END]\n"
               "       --key-probe SECONDS --scan START END\n");
  return 2;
}

std::optional<Script> ReadArguments(int argc, char** argv) {
  Script script;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--screenshot" && hasValue) {
      script.screenshot = argv[++i];
    } else if (arg == "--expanded") {
      script.expanded = true;
    } else if ((arg == "--scan" || arg == "--bench-scan") && i + 2 < argc) {
      script.scan = std::make_pair(std::string(argv[i + 1]), std::string(argv[i + 2]));
      script.bench = arg == "--bench-scan";
      i += 2;
    } else if (arg == "--clock-check" && hasValue) {
      script.clockSeconds = std::atoi(argv[++i]);
    } else if (arg == "--pause-at" && hasValue) {
      script.pauseAt = std::atoi(argv[++i]);
    } else if (arg == "--click" && hasValue) {
      script.clicks.emplace_back(argv[++i]);
    } else if (arg == "--row-box" && hasValue) {
      script.rowBoxChars = std::atol(argv[++i]);
    } else if (arg == "--key-probe" && hasValue) {
      script.keyProbeSeconds = std::atoi(argv[++i]);
    } else if (arg == "--show-row" && hasValue) {
      script.showRow = argv[++i];
    } else if (arg == "--focus" && hasValue) {
      script.focus = argv[++i];
    } else if (arg == "--pause-for" && hasValue) {
      script.pauseFor = std::atoi(argv[++i]);
    } else {
      return std::nullopt;
    }
  }
  if (!script.screenshot && !script.bench && script.clockSeconds <= 0 && script.rowBoxChars <= 0 &&
      script.keyProbeSeconds <= 0) {
    return std::nullopt;
  }
  if (script.keyProbeSeconds > 0 && !script.scan) return std::nullopt;
  return script;
}

/// CPU time of this process (all threads), milliseconds.
double CpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

template <class Widget>
Widget* WidgetOf(MainWindow& window, const platform::Control& control) {
  return static_cast<Widget*>(window.widgetOf(control));
}

/// Types the range into the two fields, as the user would.
void TypeRange(MainWindow& window, const std::string& start, const std::string& end) {
  ui::Form1& form = window.form();
  WidgetOf<QLineEdit>(window, form.txStart)->setText(QString::fromStdString(start));
  WidgetOf<QLineEdit>(window, form.txEnd)->setText(QString::fromStdString(end));
}

/// Presses Test; returns when the run has ended (or paused).
void PressTest(MainWindow& window) { WidgetOf<QPushButton>(window, window.form().Command1)->click(); }

void BenchScan(MainWindow& window, const Script& script) {
  QElapsedTimer sinceProbe;
  qint64 worstDelay = 0;
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  QObject::connect(&probe, &QTimer::timeout, &window,
                   [&] { worstDelay = std::max(worstDelay, sinceProbe.restart() - 20); });
  TypeRange(window, script.scan->first, script.scan->second);
  probe.start(20);
  sinceProbe.start();
  QElapsedTimer elapsed;
  elapsed.start();
  const double cpu0 = CpuMs();
  PressTest(window);
  const double cpuMs = CpuMs() - cpu0;
  const qint64 ms = elapsed.elapsed();
  probe.stop();
  std::printf("window_ms %lld\ncpu_ms %.0f\nworst_probe_delay_ms %lld\nvmrss_kb %ld\n",
              static_cast<long long>(ms), cpuMs, static_cast<long long>(worstDelay), ProcStatusKb("VmRSS"));
  std::fflush(stdout);
  QCoreApplication::exit(0);
}

/// The seconds the elapsed clock shows ("Elapsed: 01:02:03" is 3723).
long ShownSeconds(const ui::Form1& form) {
  const auto& s = form.state;
  return s.clockHour * 3600L + s.clockMin * 60L + s.clockSec;
}

void ClockCheck(MainWindow& window, const Script& script) {
  ui::Form1& form = window.form();
  // A range far longer than the check, unless one is given.
  if (script.scan) TypeRange(window, script.scan->first, script.scan->second);
  else TypeRange(window, "1", "999999999999999");
  QElapsedTimer wall;
  wall.start();
  qint64 pausedMs = 0;
  qint64 pauseStarted = -1;
  long worst = 0;
  QTimer sampler;
  sampler.setTimerType(Qt::PreciseTimer);
  QObject::connect(&sampler, &QTimer::timeout, &window, [&] {
    if (pauseStarted >= 0) return;
    const qint64 running = wall.elapsed() - pausedMs;
    const long shown = ShownSeconds(form);
    const long error = shown - static_cast<long>(running / 1000);
    worst = std::max(worst, std::labs(error));
    std::printf("running_ms %lld shown_s %ld error_s %ld\n", static_cast<long long>(running), shown,
                error);
    std::fflush(stdout);
    if (script.pauseAt >= 0 && pausedMs == 0 && running >= script.pauseAt * 1000LL) {
      pauseStarted = wall.elapsed();
      WidgetOf<QPushButton>(window, form.Command2)->click();  // pause; Test's click returns
    } else if (running >= script.clockSeconds * 1000LL) {
      std::printf("worst_error_s %ld\n", worst);
      std::fflush(stdout);
      std::_Exit(0);
    }
  });
  sampler.start(1000);
  PressTest(window);
  // Paused: resume with Test after the pause.
  while (true) {
    QElapsedTimer pause;
    pause.start();
    while (pause.elapsed() < script.pauseFor * 1000LL) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    pausedMs += wall.elapsed() - pauseStarted;
    pauseStarted = -1;
    std::printf("resumed after %lld ms of pause\n", static_cast<long long>(pausedMs));
    PressTest(window);
  }
}

using SteadyClock = std::chrono::steady_clock;

double MsSince(SteadyClock::time_point since) {
  return std::chrono::duration<double, std::milli>(SteadyClock::now() - since).count();
}

/// Presses Tab and Shift+Tab in turn when a thread asks it to, and times
/// each press from the thread's request until the control it focused has
/// painted. Presses that one pass of the loop handles together are painted
/// together: each counts from its own request.
class KeyProbe : public QObject {
 public:
  explicit KeyProbe(MainWindow& window) : window_(window) { qApp->installEventFilter(this); }
  ~KeyProbe() override { qApp->removeEventFilter(this); }

  /// From any thread: a key press is due, as if the display server sent one.
  void request() { QCoreApplication::postEvent(this, new Request); }
  /// The delays measured so far, milliseconds; safe from any thread.
  std::vector<double> delays() {
    const std::lock_guard lock(mutex_);
    return delaysMs_;
  }

 protected:
  bool event(QEvent* event) override {
    if (event->type() != Request::kType) return QObject::event(event);
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) focus = &window_;
    backward_ = !backward_;
    QKeyEvent press(QEvent::KeyPress, backward_ ? Qt::Key_Backtab : Qt::Key_Tab,
                    backward_ ? Qt::ShiftModifier : Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, press.key(), press.modifiers());
    QApplication::sendEvent(focus, &press);
    QApplication::sendEvent(focus, &release);
    awaiting_ = QApplication::focusWidget();
    waiting_.push_back(static_cast<Request*>(event)->at);
    return true;
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (awaiting_ != nullptr && event->type() == QEvent::Paint) {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget != nullptr && (widget == awaiting_ || awaiting_->isAncestorOf(widget))) {
        const std::lock_guard lock(mutex_);
        for (const SteadyClock::time_point at : waiting_) delaysMs_.push_back(MsSince(at));
        waiting_.clear();
        awaiting_ = nullptr;
      }
    }
    return false;
  }

 private:
  struct Request : QEvent {
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 1);
    Request() : QEvent(kType) {}
    SteadyClock::time_point at = SteadyClock::now();
  };
  MainWindow& window_;
  QPointer<QWidget> awaiting_;  ///< the control the last press focused, until it paints
  std::vector<SteadyClock::time_point> waiting_;  ///< requests of the presses not yet painted
  bool backward_ = true;  ///< the last press was Shift+Tab
  std::mutex mutex_;
  std::vector<double> delaysMs_;
};

void KeyProbeScan(MainWindow& window, const Script& script) {
  ui::Form1& form = window.form();
  TypeRange(window, script.scan->first, script.scan->second);
  window.activateWindow();
  WidgetOf<QLineEdit>(window, form.txStart)->setFocus(Qt::TabFocusReason);
  auto* probe = new KeyProbe(window);
  std::thread presser([probe, seconds = script.keyProbeSeconds, &form] {
    const auto end = SteadyClock::now() + std::chrono::seconds(seconds);
    auto next = SteadyClock::now() + std::chrono::milliseconds(300);
    int presses = 0;
    while (next < end) {
      std::this_thread::sleep_until(next);
      probe->request();
      ++presses;
      next += std::chrono::milliseconds(200);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // A press not painted by now counts as lost.
    std::vector<double> delays = probe->delays();
    std::printf("key_requests %d\n", presses);
    std::sort(delays.begin(), delays.end());
    const double median = delays.empty() ? -1 : delays[delays.size() / 2];
    const double worst = delays.empty() ? -1 : delays.back();
    std::printf("key_presses %zu\nkey_paint_median_ms %.1f\nkey_paint_worst_ms %.1f\nrunning %d\n",
                delays.size(), median, worst, form.state.isRunning ? 1 : 0);
    std::fflush(stdout);
    std::_Exit(0);
  });
  presser.detach();
  PressTest(window);
  // The run ended before the probe did: keep the loop going without it.
  QEventLoop idle;
  idle.exec();
}

/// Runs the event loop until it is idle and the window painted; returns the
/// milliseconds it took.
qint64 UntilPainted(MainWindow& window) {
  QElapsedTimer elapsed;
  elapsed.start();
  QCoreApplication::processEvents();
  window.repaint();
  QCoreApplication::processEvents();
  return elapsed.elapsed();
}

/// CPU milliseconds of a second of the event loop with nothing to do.
double IdleCpuMs() {
  const double cpu0 = CpuMs();
  QEventLoop idle;
  QTimer::singleShot(1000, &idle, &QEventLoop::quit);
  idle.exec();
  return CpuMs() - cpu0;
}

void RowBox(MainWindow& window, const Script& script) {
  ui::Form1& form = window.form();
  auto* box = static_cast<QPlainTextEdit*>(window.widgetOf(form.txSelect));
  const auto size = static_cast<std::size_t>(script.rowBoxChars);
  std::string row;
  for (std::size_t i = 0; row.size() < size; ++i) row += std::to_string(i % 997) + "   ";
  row.resize(size);
  QElapsedTimer set;
  set.start();
  form.txSelect.setText(row);
  const qint64 setMs = set.elapsed() + UntilPainted(window);
  std::printf("program_row_chars %zu\nprogram_row_ms %lld\n", size, static_cast<long long>(setMs));
  window.activateWindow();
  box->setFocus(Qt::MouseFocusReason);
  box->moveCursor(QTextCursor::End);
  std::printf("idle_cpu_ms_per_s %.0f\n", IdleCpuMs());
  form.txSelect.setText({});
  UntilPainted(window);
  QApplication::clipboard()->setText(QString(static_cast<qsizetype>(size), QChar('7')));
  QElapsedTimer paste;
  paste.start();
  box->paste();
  const qint64 pasteMs = paste.elapsed() + UntilPainted(window);
  std::printf("paste_chars %zu\npaste_ms %lld\nheld_chars %zu\n", size, static_cast<long long>(pasteMs),
              form.txSelect.text().size());
  std::printf("idle_cpu_ms_per_s %.0f\n", IdleCpuMs());
  std::fflush(stdout);
  std::_Exit(0);
}

void Screenshot(MainWindow& window, const Script& script) {
  if (script.scan) {
    TypeRange(window, script.scan->first, script.scan->second);
    PressTest(window);
  }
  for (platform::Control* control : window.form().controls()) {
    if (control->name() != script.showRow || control->kind() != platform::ControlKind::ListBox) continue;
    const auto& list = static_cast<const platform::ListBox&>(*control);
    if (list.listCount() > 0) window.form().txSelect.setText(list.list(list.listCount() - 1));
  }
  window.activateWindow();
  // Let the last updates paint and the window become active before the
  // focus moves and the picture is taken.
  QTimer::singleShot(300, &window, [&window, focus = script.focus, file = *script.screenshot] {
    if (auto* target = focus.empty() ? nullptr : window.findChild<QWidget*>(QString::fromStdString(focus))) {
      target->setFocus(Qt::TabFocusReason);
      // Tab and back again: the window then shows the focus as after the
      // keyboard moved it.
      for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &press);
      }
    }
    QCoreApplication::processEvents();
    const bool saved = window.grab().save(QString::fromStdString(file), "PNG");
    if (!saved) std::fprintf(stderr, "window_driver: cannot write %s\n", file.c_str());
    QCoreApplication::exit(saved ? 0 : 1);
  });
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Script> script = ReadArguments(argc, argv);
  if (!script) return Usage();
  QApplication app(argc, argv);
  desktop::SetUpApplication();
  desktop::Session session;
  MainWindow& window = session.window;
  window.showCentred();
  QTimer::singleShot(200, &window, [&window, &script] {
    if (script->expanded) WidgetOf<QCheckBox>(window, window.form().ckMore)->click();
    for (const std::string& name : script->clicks) {
      if (auto* box = window.findChild<QCheckBox*>(QString::fromStdString(name))) {
        box->click();
      } else {
        std::fprintf(stderr, "window_driver: --click: no check box named %s\n", name.c_str());
      }
    }
    if (script->bench) BenchScan(window, *script);
    else if (script->keyProbeSeconds > 0) KeyProbeScan(window, *script);
    else if (script->clockSeconds > 0) ClockCheck(window, *script);
    else if (script->rowBoxChars > 0) RowBox(window, *script);
    else Screenshot(window, *script);
  });
  return QApplication::exec();
}
