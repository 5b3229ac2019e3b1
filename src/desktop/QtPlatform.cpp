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

namespace {

/// Whether the font shapes every digit exactly as it shapes '0': the same
/// advance alone and the same width in a pair with any printable ASCII
/// character on either side (kerning is a matter of neighbours). Fractional
/// widths, so that rounding hides no difference.
bool DigitsAlike(const QFont& font) {
  const QFontMetricsF metrics(font);
  for (char digit = '1'; digit <= '9'; ++digit) {
    const QChar d(digit), zero('0');
    const auto pair = [](QChar first, QChar second) { return QString(first) + second; };
    if (metrics.horizontalAdvance(d) != metrics.horizontalAdvance(zero)) return false;
    for (char16_t code = 32; code < 127; ++code) {
      const QChar c(code);
      if (metrics.horizontalAdvance(pair(c, d)) != metrics.horizontalAdvance(pair(c, zero)) ||
          metrics.horizontalAdvance(pair(d, c)) != metrics.horizontalAdvance(pair(zero, c))) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

void QtPlatform::attach(QWidget* window) {
  window_ = window;
  font_ = window->font();
  digitsAlike_ = DigitsAlike(font_);
  lineWidths_.clear();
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

int QtPlatform::lineWidth(std::string_view line) {
  key_.assign(line);
  if (digitsAlike_) {
    for (char& c : key_) {
      if (c >= '1' && c <= '9') c = '0';
    }
  }
  if (const auto found = lineWidths_.find(key_); found != lineWidths_.end()) return found->second;
  if (lineWidths_.size() >= kMaxCachedLines) lineWidths_.clear();
  const int width = QFontMetrics(font_).horizontalAdvance(
      QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
  lineWidths_.emplace(key_, width);
  return width;
}

int QtPlatform::textWidth(const std::string& text) {
  // Rows of the factor report span lines (CR LF); the widest one counts.
  int widest = 0;
  std::string_view rest(text);
  while (true) {
    const std::size_t end = rest.find_first_of("\r\n");
    widest = std::max(widest, lineWidth(rest.substr(0, end)));
    if (end == std::string_view::npos) return widest;
    rest.remove_prefix(end + 1);
  }
}

int QtPlatform::scrollBarWidth() {
  const QStyle* style = window_ != nullptr ? window_->style() : QApplication::style();
  return style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window_);
}

}  // namespace desktop
