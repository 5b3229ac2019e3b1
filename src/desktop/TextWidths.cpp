// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/TextWidths.h"

#include <QFontMetrics>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace desktop {

void TextWidths::setFont(const QFont& font) {
  font_ = font;
  fontKnown_ = false;
  widths_.clear();
  shortWords_.fill({});
  shortRows_.fill({});
  digitRuns_.fill(0);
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

/// Whether every run of up to `longest` digits is as wide as its digits: no
/// kerning or shaping between digits.
bool DigitsInLine(const QFont& font, int longest) {
  const QFontMetricsF metrics(font);
  const qreal one = metrics.horizontalAdvance(QChar('0'));
  for (int length = 2; length <= longest; ++length) {
    if (metrics.horizontalAdvance(QString(length, QChar('0'))) != length * one) return false;
  }
  return true;
}

/// Printable ASCII only, where the digit and space checks above hold.
bool PrintableAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 32 && c < 127; });
}

}  // namespace

void TextWidths::learnFont() {
  // Some thousand short texts shaped: ten milliseconds, spent at the first
  // measure rather than while the window opens.
  fontKnown_ = true;
  digitsAlike_ = DigitsAlike(font_);
  spaceApart_ = SpaceApart(font_);
  spaceAdvance_ = QFontMetricsF(font_).horizontalAdvance(QChar(' '));
  digitAdvance_ = QFontMetricsF(font_).horizontalAdvance(QChar('0'));
  digitsInLine_ = DigitsInLine(font_, kLinearDigits);
}

double TextWidths::shapedWidth(std::string_view text) {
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

/// A word's cache key: its first eight bytes, the first in the lowest bits
/// (word bytes are never 0, so words of different lengths differ).
std::uint64_t WordKey(std::uint64_t key, std::size_t index, char folded) {
  return index < 8 ? key | std::uint64_t{static_cast<unsigned char>(folded)} << (8 * index) : key;
}

}  // namespace

double TextWidths::wordWidth(std::string_view word, std::uint64_t key, bool digitsOnly) {
  const std::size_t length = word.size();
  if (digitsOnly && digitsAlike_ && length <= kMaxDigitRun) {
    double& known = digitRuns_[length];
    if (known <= 0) known = shapedWidth(word);
    return known;
  }
  if (length > sizeof(std::uint64_t)) return shapedWidth(word);
  ShortWord& slot = shortWords_[(key * 0x9E3779B97F4A7C15ULL) >> (64 - kShortWordBits)];
  if (slot.width <= 0 || slot.key != key) slot = {key, shapedWidth(word)};
  return slot.width;
}

namespace {

// Eight bytes at a time: a byte's test sets its high bit. Every byte of a
// printable ASCII text is below 0x80, so adding up to 0x7F to each byte
// carries into no other byte (other texts are turned away).
constexpr std::uint64_t kEachByte = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

/// The high bit of every byte of x that is at least n (1 <= n <= 0x80).
constexpr std::uint64_t AtLeast(std::uint64_t x, unsigned n) { return (x + kEachByte * (0x80 - n)) & kHighBits; }

/// Bytes `at` to `at + 8` of text, the first in the lowest bits, spaces past
/// its end.
std::uint64_t Chunk(std::string_view text, std::size_t at) {
  constexpr std::uint64_t kSpaces = kEachByte * ' ';
  const auto lowFirst = [](std::uint64_t chunk) {
    if constexpr (std::endian::native == std::endian::big) chunk = __builtin_bswap64(chunk);
    return chunk;
  };
  std::uint64_t chunk = kSpaces;
  const std::size_t left = text.size() - at;
  if (left >= 8) {
    std::memcpy(&chunk, text.data() + at, 8);
    return lowFirst(chunk);
  }
  if (text.size() < 8) {
    std::memcpy(&chunk, text.data() + at, left);
    return lowFirst(chunk);
  }
  // The last eight bytes, moved down: a copy of fixed size.
  std::memcpy(&chunk, text.data() + text.size() - 8, 8);
  return lowFirst(chunk) >> (8 * (8 - left)) | kSpaces << (8 * left);
}

/// How many bytes have their high bit set in `high` (only high bits set);
/// without relying on a population count instruction.
constexpr std::size_t CountHighBits(std::uint64_t high) { return ((high >> 7) * kEachByte) >> 56; }

/// The high bits of the bytes of x beyond printable ASCII.
constexpr std::uint64_t Unprintable(std::uint64_t x) { return (x | ~AtLeast(x, 0x20) | AtLeast(x, 0x7F)) & kHighBits; }

/// x with '1'..'9' as '0' (their low four bits cleared).
constexpr std::uint64_t FoldDigits(std::uint64_t x) {
  return x & ~(((AtLeast(x, '1') & ~AtLeast(x, '9' + 1)) >> 7) * 0x0F);
}

}  // namespace

std::optional<double> TextWidths::plainLineWidth(std::string_view text) {
  // Advances are whole 1/64-pixel steps, so the sum is exact in any order.
  // A word of digits alone is as wide as its digits (digitsInLine_), so the
  // line is its spaces and its digits counted eight bytes at a time, and
  // then its words with other characters, from the word cache.
  const std::size_t size = text.size();
  std::size_t spaces = 0;
  std::size_t digits = 0;
  std::uint64_t unprintable = 0;
  int spacelessChunks = 0;  // in a row
  constexpr int kTooLongWord = (kLinearDigits - 7) / 8;  // spaceless chunks in a row
  otherChunks_.clear();
  for (std::size_t at = 0; at < size; at += 8) {
    const std::uint64_t x = Chunk(text, at);
    unprintable |= Unprintable(x);
    const std::uint64_t space = ~AtLeast(x, ' ' + 1) & kHighBits;
    const std::uint64_t digit = AtLeast(x, '0') & ~AtLeast(x, '9' + 1);
    spaces += CountHighBits(space);
    digits += CountHighBits(digit);
    if ((space | digit) != kHighBits) otherChunks_.push_back(at);
    // A word of kLinearDigits bytes or more holds kTooLongWord whole chunks.
    spacelessChunks = space == 0 ? spacelessChunks + 1 : 0;
    if (spacelessChunks >= kTooLongWord) return std::nullopt;
  }
  if (unprintable != 0) return std::nullopt;
  spaces -= 8 * ((size + 7) / 8) - size;  // the spaces past the end
  double others = 0;
  std::size_t wordEnd = 0;
  for (const std::size_t chunk : otherChunks_) {
    for (std::size_t at = std::max(chunk, wordEnd); at < std::min(size, chunk + 8); ++at) {
      const char c = text[at];
      if (c == ' ' || (c >= '0' && c <= '9')) continue;
      std::size_t start = at;
      while (start > 0 && text[start - 1] != ' ') --start;
      wordEnd = at;
      while (wordEnd < size && text[wordEnd] != ' ') ++wordEnd;
      const std::string_view word = text.substr(start, wordEnd - start);
      std::uint64_t key = 0;
      for (std::size_t i = 0; i < word.size(); ++i) {
        const bool digit = word[i] >= '0' && word[i] <= '9';
        digits -= digit ? 1 : 0;
        key = WordKey(key, i, digit ? '0' : word[i]);
      }
      others += wordWidth(word, key, false);
      at = wordEnd;
    }
  }
  return static_cast<double>(spaces) * spaceAdvance_ + static_cast<double>(digits) * digitAdvance_ + others;
}

int TextWidths::width(const std::string& text) {
  if (text.empty()) return 0;
  if (!fontKnown_) learnFont();
  // Short rows (a composite's "999992   :   2;") come in few shapes once
  // their digits are set aside: the whole folded line is its own key.
  ShortRow* slot = nullptr;
  if (digitsAlike_ && text.size() <= kShortRowBytes) {
    std::array<std::uint64_t, kShortRowBytes / 8> key{};
    std::uint64_t unprintable = 0;
    std::uint64_t hash = text.size();
    for (std::size_t c = 0; c * 8 < text.size(); ++c) {
      const std::uint64_t x = Chunk(text, 8 * c);
      unprintable |= Unprintable(x);
      key[c] = FoldDigits(x);
      hash = (hash ^ key[c]) * 0x9E3779B97F4A7C15ULL;
    }
    if (unprintable == 0) {
      slot = &shortRows_[(hash ^ hash >> 32) & ((std::size_t{1} << kShortRowBits) - 1)];
      if (slot->size == text.size() + 1 && slot->key == key) return slot->width;
      slot->key = key;
      slot->size = text.size() + 1;
    }
  }
  // A one-line printable text is read eight bytes at a time and summed from
  // counts and the word cache; any other text is measured word by word.
  int width = -1;
  if (spaceApart_ && digitsAlike_ && digitsInLine_) {
    if (const std::optional<double> counted = plainLineWidth(text)) width = WholePixels(*counted);
  }
  if (width < 0) width = measureText(text);
  if (slot != nullptr) slot->width = width;
  return width;
}

int TextWidths::measureText(const std::string& text) {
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
      std::uint64_t key = 0;
      for (ByteClass k = c; k == kDigit || k == kOther; k = end < size ? ClassOf(text[end]) : kLineEnd) {
        digitsOnly = digitsOnly && k == kDigit;
        key = WordKey(key, end - i, digitsAlike_ && k == kDigit ? '0' : text[end]);
        ++end;
      }
      // A word that runs into a byte of unknown class is measured with it.
      if (end < size && ClassOf(text[end]) == kUnknown) {
        i = end;
        continue;
      }
      line += wordWidth(std::string_view(text).substr(i, end - i), key, digitsOnly);
      i = end;
    }
  }
}

}  // namespace desktop
