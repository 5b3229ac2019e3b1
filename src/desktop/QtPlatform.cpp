// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/QtPlatform.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QStyle>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace desktop {

QtPlatform::QtPlatform() {
  const QLocale locale;
  format_.decimalSeparator = locale.decimalPoint().toStdString();
  format_.groupSeparator = locale.groupSeparator().toStdString();
}

void QtPlatform::attach(QWidget* window) {
  window_ = window;
  widths_.setFont(window->font());
  scrollBarWidth_ = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window);
}

void QtPlatform::yield() {
  if (!slice_.raised()) [[likely]] return;
  slice_.lower();
  const auto now = Clock::now();
  if (now < nextPump_) return;
  {
    // The scan's changes wait for the repaint below: a pass of the loop
    // paints only what the user's own input changed.
    const ShowQueue::Hold held(shows_);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  const auto passed = Clock::now();
  nextPump_ = passed + kPumpInterval;
  // A number that runs for long still shows its changes.
  if (passed >= nextRepaint_) repaint(passed);
}

void QtPlatform::repaintNow() {
  // The slice flag is the yield's to lower: a repaint between two yields
  // reads the clock only while a slice has ended.
  if (window_ == nullptr || !slice_.raised()) return;
  const auto now = Clock::now();
  if (now >= nextRepaint_) repaint(now);
}

void QtPlatform::repaint(Clock::time_point now) {
  if (window_ == nullptr) return;
  nextRepaint_ = now + kRepaintInterval;
  if (shows_ != nullptr) shows_->flush();
  // Widgets mark themselves dirty with update(); delivering the window's
  // pending update request paints exactly the dirty parts, now.
  QCoreApplication::sendPostedEvents(window_, QEvent::UpdateRequest);
}

void QtPlatform::messageBox(const std::string& text, const std::string& caption,
                            platform::MessageIcon icon) {
  QMessageBox::Icon qtIcon = QMessageBox::NoIcon;
  switch (icon) {
    case platform::MessageIcon::None: qtIcon = QMessageBox::NoIcon; break;
    case platform::MessageIcon::Information: qtIcon = QMessageBox::Information; break;
    case platform::MessageIcon::Warning: qtIcon = QMessageBox::Warning; break;
    case platform::MessageIcon::Critical: qtIcon = QMessageBox::Critical; break;
  }
  // The window behind the box shows where the scan stands.
  if (shows_ != nullptr) shows_->flush();
  QMessageBox box(qtIcon, QString::fromStdString(caption), QString::fromStdString(text),
                  QMessageBox::Ok, window_);
  box.exec();
}

void QtPlatform::endProgram() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace desktop
