#include "desktop/QtPlatform.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLocale>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStyle>

#include <algorithm>
#include <cmath>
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
  font_ = window->font();
  const QFontMetricsF metrics(font_);
  for (int c = 0; c < 128; ++c) {
    asciiAdvance_[static_cast<std::size_t>(c)] =
        c < 32 ? 0 : metrics.horizontalAdvance(QChar(c));
  }
}

void QtPlatform::yield() {
  if (++yieldsSinceClock_ < clockStride_) return;
  yieldsSinceClock_ = 0;
  const auto now = Clock::now();
  const auto sinceClock = now - lastClock_;
  lastClock_ = now;
  if (sinceClock < std::chrono::microseconds(100) && clockStride_ < kMaxStride) clockStride_ *= 2;
  else if (sinceClock > std::chrono::milliseconds(1) && clockStride_ > 1) clockStride_ /= 2;
  if (now < nextPump_) return;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  lastClock_ = Clock::now();
  nextPump_ = lastClock_ + kPumpInterval;
}

void QtPlatform::repaintNow() {
  if (window_ == nullptr || ++repaintsSinceClock_ < clockStride_) return;
  repaintsSinceClock_ = 0;
  const auto now = Clock::now();
  if (now < nextRepaint_) return;
  nextRepaint_ = now + kRepaintInterval;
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

int QtPlatform::measure(const std::string& text) {
  // Fractional advances summed and rounded once, as the font measures a
  // whole string.
  double widest = 0;
  double width = 0;
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code >= 128) {
      // Beyond ASCII: the font's own measurement, line by line.
      const QFontMetrics metrics(font_);
      const QStringList lines = QString::fromStdString(text).split(QRegularExpression("\r\n|\r|\n"));
      int widestLine = 0;
      for (const QString& line : lines) widestLine = std::max(widestLine, metrics.horizontalAdvance(line));
      return widestLine;
    }
    if (code == '\n' || code == '\r') {
      widest = std::max(widest, width);
      width = 0;
    } else {
      width += asciiAdvance_[code];
    }
  }
  return static_cast<int>(std::lround(std::max(widest, width)));
}

int QtPlatform::textWidth(const std::string& text) {
  ++measureCount_;
  Measured* oldest = &measured_[0];
  for (Measured& entry : measured_) {
    if (entry.text.size() == text.size() && entry.text == text) {
      entry.lastUse = measureCount_;
      return entry.width;
    }
    if (entry.lastUse < oldest->lastUse) oldest = &entry;
  }
  Measured& entry = *oldest;
  entry.lastUse = measureCount_;
  entry.text = text;
  entry.width = measure(text);
  return entry.width;
}

int QtPlatform::scrollBarWidth() {
  const QStyle* style = window_ != nullptr ? window_->style() : QApplication::style();
  return style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window_);
}

}  // namespace desktop
