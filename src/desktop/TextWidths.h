// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text widths in one font, exactly as QFontMetrics gives them (kerning
// included), at a fraction of its cost: FitListWidths measures every row the
// scan files, and shaping a row costs more than testing its number.

#include <QFont>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace desktop {

class TextWidths {
 public:
  /// Measures in `font` from now on; what was learnt of the former font is
  /// dropped.
  void setFont(const QFont& font);
  /// The widest line's advance in whole pixels, as QFontMetrics::
  /// horizontalAdvance gives it for each line (CR and LF end a line).
  int width(const std::string& text);

 private:
  /// Texts kept in the width cache before it starts afresh.
  static constexpr std::size_t kMaxCachedTexts = 4096;
  /// Longer texts are not kept (a factor report's line can run to pages).
  static constexpr std::size_t kMaxCachedLength = 256;
  /// Longest run of digits known to be as wide as its digits, when it is so.
  static constexpr int kLinearDigits = 127;
  /// Longest run of digits whose width is kept by its length.
  static constexpr std::size_t kMaxDigitRun = 64;

  /// Finds out what the font's shaping allows the measures below to assume.
  void learnFont();
  /// The width of a text, measured word by word where it can be.
  int measureText(const std::string& text);
  /// The fractional width of a one-line printable ASCII text: its spaces
  /// and digits counted, its words with other characters from the word
  /// cache; nothing for other texts and for a word too long to count.
  std::optional<double> plainLineWidth(std::string_view text);
  /// The fractional width of a word (no spaces, printable ASCII); `key` is
  /// WordKey of its bytes (digits as '0' when alike), used up to 8 bytes.
  double wordWidth(std::string_view word, std::uint64_t key, bool digitsOnly);
  /// The fractional width of a text shaped alone (1/64-pixel steps), from
  /// the caches where it can be.
  double shapedWidth(std::string_view text);

  QFont font_;
  bool fontKnown_ = false;  ///< learnFont has run for font_
  /// Every digit has the same advance and the same kerning next to every
  /// printable ASCII character in font_: a line's width does not depend on
  /// which digits it holds.
  bool digitsAlike_ = false;
  /// The space has the same advance next to every printable ASCII character
  /// as alone (no kerning with it): a printable ASCII line is as wide as its
  /// words and spaces shaped one by one.
  bool spaceApart_ = false;
  double spaceAdvance_ = 0;  ///< fractional advance of a space
  /// Every run of up to kLinearDigits digits is as wide as its digits, each
  /// digitAdvance_ wide.
  bool digitsInLine_ = false;
  double digitAdvance_ = 0;
  std::unordered_map<std::string, double> widths_;  ///< text (digits as '0' when alike) -> width
  /// Words of up to 8 bytes, by their bytes: a table indexed by a hash of
  /// the key, where a new word takes its slot's place.
  struct ShortWord {
    std::uint64_t key = 0;
    double width = 0;  ///< 0: empty
  };
  static constexpr int kShortWordBits = 10;
  std::array<ShortWord, std::size_t{1} << kShortWordBits> shortWords_{};
  std::array<double, kMaxDigitRun + 1> digitRuns_{};  ///< width of n digits; 0: not measured yet
  /// Whole printable lines of up to kShortRowBytes, by their bytes with
  /// digits as '0' (spaces past the end): a table indexed by a hash of the
  /// key, where a new line takes its slot's place.
  static constexpr std::size_t kShortRowBytes = 48;
  static constexpr int kShortRowBits = 8;
  struct ShortRow {
    std::array<std::uint64_t, kShortRowBytes / 8> key{};
    std::size_t size = 0;  ///< line length + 1; 0: empty
    int width = 0;
  };
  std::array<ShortRow, std::size_t{1} << kShortRowBits> shortRows_{};
  /// Where plainLineWidth met chunks with other characters than digits and
  /// spaces; kept from call to call, so that a scan measures without
  /// allocating.
  std::vector<std::size_t> otherChunks_;
  std::string key_;  ///< reused buffer for a cache key
};

}  // namespace desktop
