// The headless platform's text measure against a plain character count.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "headless/HeadlessPlatform.h"

namespace {

/// Seven pixels per code point of the longest line, a CR before LF not counted.
int ReferenceWidth(const std::string& text) {
  std::size_t widest = 0, line = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      widest = std::max(widest, line);
      line = 0;
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
    } else if ((c & 0xC0) != 0x80) {
      ++line;
    }
  }
  return static_cast<int>(std::max(widest, line) * 7);
}

TEST(HeadlessPlatform, TextWidthCountsCodePointsOfTheLongestLine) {
  headless::HeadlessPlatform host;
  EXPECT_EQ(host.textWidth(""), 0);
  EXPECT_EQ(host.textWidth("341   :   5;"), 12 * 7);
  EXPECT_EQ(host.textWidth("\xC3\xA4\xE2\x82\xAC"), 2 * 7);  // two code points, five bytes
  EXPECT_EQ(host.textWidth("ab\r\nabcd\nabc"), 4 * 7);

  // Long texts cross the word loop and its lane flush (255 words).
  std::mt19937 random(::testing::UnitTest::GetInstance()->random_seed());
  const std::string pieces[] = {"a", " ", "\xC3\xA4", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\n",
                                "7"};
  for (int round = 0; round < 200; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 5000);
    for (int i = 0; i < length; ++i) {
      const std::size_t pick = random() % 7;
      if (pick == 5 && random() % 50 != 0) continue;  // few line breaks
      text += pieces[pick];
    }
    ASSERT_EQ(host.textWidth(text), ReferenceWidth(text)) << "length " << text.size();
  }
}

}  // namespace
