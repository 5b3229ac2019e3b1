#include "desktop/QtPlatform.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLocale>
#include <QMessageBox>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <cstring>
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

/// Whether the space keeps its own advance next to every printable ASCII
/// character, on either side.
bool SpaceApart(const QFont& font) {
  const QFontMetricsF metrics(font);
  const QChar space(' ');
  const qreal spaceWidth = metrics.horizontalAdvance(space);
  for (char16_t code = 33; code < 127; ++code) {
    const QChar c(code);
    const qreal alone = metrics.horizontalAdvance(c) + spaceWidth;
    if (metrics.horizontalAdvance(QString(c) + space) != alone ||
        metrics.horizontalAdvance(QString(space) + c) != alone) {
      return false;
    }
  }
  return true;
}

/// Printable ASCII only, where the digit and space checks above hold.
bool PrintableAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 32 && c < 127; });
}

}  // namespace

void QtPlatform::attach(QWidget* window) {
  window_ = window;
  font_ = window->font();
  digitsAlike_ = DigitsAlike(font_);
  spaceApart_ = SpaceApart(font_);
  spaceAdvance_ = QFontMetricsF(font_).horizontalAdvance(QChar(' '));
  widths_.clear();
  shortWords_.fill({});
  shortRows_.fill({});
  digitRuns_.fill(0);
  scrollBarWidth_ = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window);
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
  if (beforeRepaint) beforeRepaint();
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

double QtPlatform::shapedWidth(std::string_view text) {
  const bool digitRun = digitsAlike_ && !text.empty() && text.size() <= kMaxDigitRun &&
                        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (digitRun && digitRuns_[text.size()] > 0) return digitRuns_[text.size()];
  key_.assign(text);
  // Digits are known to be alike only next to printable ASCII.
  if (digitsAlike_ && PrintableAscii(text)) {
    for (char& c : key_) {
      if (c >= '1' && c <= '9') c = '0';
    }
  }
  if (!digitRun) {
    if (const auto found = widths_.find(key_); found != widths_.end()) return found->second;
  }
  const double width = QFontMetricsF(font_).horizontalAdvance(
      QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  if (digitRun) {
    digitRuns_[text.size()] = width;
  } else if (text.size() <= kMaxCachedLength) {
    if (widths_.size() >= kMaxCachedTexts) widths_.clear();
    widths_.emplace(key_, width);
  }
  return width;
}

namespace {

/// What a byte is to the word-by-word measure.
enum ByteClass : unsigned char { kOther, kDigit, kSpace, kLineEnd, kUnknown };

constexpr std::array<ByteClass, 256> kByteClasses = [] {
  std::array<ByteClass, 256> classes{};
  for (int b = 0; b < 256; ++b) {
    ByteClass c = kUnknown;  // control characters and everything beyond ASCII
    if (b == '\r' || b == '\n') c = kLineEnd;
    else if (b == ' ') c = kSpace;
    else if (b >= '0' && b <= '9') c = kDigit;
    else if (b > ' ' && b < 127) c = kOther;
    classes[static_cast<std::size_t>(b)] = c;
  }
  return classes;
}();

ByteClass ClassOf(char c) { return kByteClasses[static_cast<unsigned char>(c)]; }

/// Whole pixels from 1/64-pixel steps, rounded half up as QFontMetrics does.
int WholePixels(double width) { return static_cast<int>(std::floor(width + 0.5)); }

}  // namespace

double QtPlatform::wordWidth(std::string_view word, bool digitsOnly) {
  const std::size_t length = word.size();
  if (digitsOnly && digitsAlike_ && length <= kMaxDigitRun) {
    double& known = digitRuns_[length];
    if (known <= 0) known = shapedWidth(word);
    return known;
  }
  if (length > sizeof(std::uint64_t)) return shapedWidth(word);
  // A short word is its own key: its bytes, digits as '0' when alike.
  std::uint64_t key = 0;
  for (const char c : word) {
    const char k = digitsAlike_ && c >= '1' && c <= '9' ? '0' : c;
    key = key << 8 | static_cast<unsigned char>(k);
  }
  ShortWord& slot = shortWords_[(key * 0x9E3779B97F4A7C15ULL) >> (64 - kShortWordBits)];
  if (slot.width <= 0 || slot.key != key) slot = {key, shapedWidth(word)};
  return slot.width;
}

int QtPlatform::textWidth(const std::string& text) {
  // Short rows (a composite's "999992   :   2;") come in few shapes once
  // their digits are set aside: the whole text is its own key.
  if (!digitsAlike_ || text.size() > kShortRowBytes || !PrintableAscii(text)) return measureText(text);
  std::array<char, kShortRowBytes> key{};
  std::uint64_t hash = 14695981039346656037ULL;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= '1' && text[i] <= '9' ? '0' : text[i];
    key[i] = c;
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  }
  ShortRow& slot = shortRows_[hash >> (64 - kShortRowBits)];
  if (slot.size != text.size() + 1 || std::memcmp(slot.key.data(), key.data(), text.size()) != 0) {
    slot.key = key;
    slot.size = text.size() + 1;
    slot.width = measureText(text);
  }
  return slot.width;
}

int QtPlatform::measureText(const std::string& text) {
  // QFontMetrics shapes a line whole, sums its glyphs' advances in
  // 1/64-pixel steps and rounds half up. Shaping costs microseconds, the scan
  // files a row in less, and each row is new; but when the space stands
  // apart from its neighbours, a printable line is its words shaped one by
  // one plus its spaces, and the words of the rows (runs of digits, "1;",
  // ":") repeat endlessly once their digits are set aside. Rows of the
  // factor report span lines (CR LF); the widest one counts.
  int widest = 0;
  const std::size_t size = text.size();
  std::size_t lineStart = 0;
  std::size_t i = 0;
  double line = 0;
  while (true) {
    const ByteClass c = i < size ? ClassOf(text[i]) : kLineEnd;
    if (c == kSpace && spaceApart_) {
      line += spaceAdvance_;
      ++i;
    } else if (c == kLineEnd) {
      widest = std::max(widest, WholePixels(line));
      if (i >= size) return widest;
      line = 0;
      lineStart = ++i;
    } else if (c == kUnknown || !spaceApart_) {
      // Beyond printable ASCII the space's independence is unknown: the
      // line is shaped whole.
      std::size_t end = i;
      while (end < size && ClassOf(text[end]) != kLineEnd) ++end;
      line = shapedWidth(std::string_view(text).substr(lineStart, end - lineStart));
      i = end;
    } else {
      std::size_t end = i;
      bool digitsOnly = true;
      for (ByteClass k = c; k == kDigit || k == kOther; k = end < size ? ClassOf(text[end]) : kLineEnd) {
        digitsOnly = digitsOnly && k == kDigit;
        ++end;
      }
      // A word that runs into a byte of unknown class is measured with it.
      if (end < size && ClassOf(text[end]) == kUnknown) {
        i = end;
        continue;
      }
      line += wordWidth(std::string_view(text).substr(i, end - i), digitsOnly);
      i = end;
    }
  }
}

}  // namespace desktop
