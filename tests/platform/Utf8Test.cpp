// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-8 steps: where a character ends, for one- to four-byte characters and
// for malformed texts, and that stepping agrees with CharCount.

#include "platform/Utf8.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "platform/NumberText.h"

namespace platform {
namespace {

TEST(Utf8, CharacterEndsAtTheNextLeadByte) {
  struct Case {
    const char* name;
    std::string_view text;
    std::vector<std::size_t> ends;  // CharacterEnd from 0, then from each end
  };
  const std::vector<Case> cases = {
      {"ASCII", "a^2", {1, 2, 3}},
      {"two, three and four bytes", "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80x", {2, 5, 9, 10}},
      // A stray continuation byte joins the character before it, as CharCount
      // counts it.
      {"stray continuation", "a\x80" "b", {2, 3}},
      {"lead byte cut off at the end", "a\xE2\x82", {1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::size_t> ends;
    for (std::size_t at = 0; at < c.text.size(); at = ends.back()) {
      ends.push_back(CharacterEnd(c.text, at));
    }
    EXPECT_EQ(ends, c.ends);
    EXPECT_EQ(ends.size(), CharCount(c.text));
  }
  // Continuation bytes at the very start have no character to join: they
  // make one step of their own, so that a walk always moves on.
  EXPECT_EQ(CharacterEnd("\x80\x80" "b", 0), 2u);
}

}  // namespace
}  // namespace platform
