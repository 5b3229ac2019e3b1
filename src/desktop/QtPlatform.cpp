#include "desktop/QtPlatform.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLocale>
#include <QMessageBox>
#include <QStyle>

#include <algorithm>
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
  const QFontMetrics metrics(font_);
  for (int c = 0; c < 128; ++c) {
    asciiAdvance_[static_cast<std::size_t>(c)] =
        c < 32 ? 0 : metrics.horizontalAdvance(QChar(c));
  }
}

void QtPlatform::yield() {
  if (++yieldsSinceClock_ < kClockEvery) return;
  yieldsSinceClock_ = 0;
  const auto now = Clock::now();
  if (now < nextPump_) return;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  nextPump_ = Clock::now() + kPumpInterval;
}

void QtPlatform::repaintNow() {
  if (window_ == nullptr) return;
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

int QtPlatform::lineWidth(const char* begin, const char* end) {
  int width = 0;
  for (const char* p = begin; p != end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 128) {
      return QFontMetrics(font_).horizontalAdvance(
          QString::fromUtf8(begin, static_cast<qsizetype>(end - begin)));
    }
    width += asciiAdvance_[c];
  }
  return width;
}

int QtPlatform::textWidth(const std::string& text) {
  int widest = 0;
  const char* line = text.data();
  const char* const end = text.data() + text.size();
  for (const char* p = line;; ++p) {
    if (p == end || *p == '\n' || *p == '\r') {
      widest = std::max(widest, lineWidth(line, p));
      if (p == end) break;
      line = p + 1;
    }
  }
  return widest;
}

int QtPlatform::scrollBarWidth() {
  const QStyle* style = window_ != nullptr ? window_->style() : QApplication::style();
  return style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window_);
}

}  // namespace desktop
