// SPDX-License-Identifier: GPL-3.0-or-later
// Texts and caret positions between the text boxes (UTF-8, code points,
// CR LF) and Qt's editors (UTF-16, LF).
#include <gtest/gtest.h>

#include "desktop/TextMapping.h"

namespace {

struct Case {
  const char* name;
  std::string model;
  bool multiLine;
  int modelIndex;
  int viewIndex;
};

TEST(TextMapping, PositionsBothWays) {
  const Case cases[] = {
      {"ascii", "12345", false, 3, 3},
      {"after CR LF", "Error:\r\nText", true, 8, 7},  // the pair is one editor unit
      {"end of CR LF text", "a\r\nb", true, 4, 3},
      {"CR LF single-line", "a\r\nb", false, 3, 3},
      {"two-byte", "\xC3\xA9t\xC3\xA9", false, 2, 2},
      {"outside the BMP", "\xF0\x9F\x98\x80x", false, 1, 2},  // one code point, two units
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(desktop::ViewIndex(c.model, c.modelIndex, c.multiLine), c.viewIndex);
    EXPECT_EQ(desktop::ModelIndex(c.model, c.viewIndex, c.multiLine), c.modelIndex);
  }
}

TEST(TextMapping, LineBreaksOfMultiLineTexts) {
  EXPECT_EQ(desktop::ViewText("Status: Normal\r\n", true), "Status: Normal\n");
  EXPECT_EQ(desktop::ModelText("a\nb", true), "a\r\nb");
  EXPECT_EQ(desktop::ModelText("a\nb", false), "a\nb");
  EXPECT_EQ(desktop::ModelText(desktop::ViewText("\xC3\xA9\r\n", true), true), "\xC3\xA9\r\n");
}

}  // namespace
