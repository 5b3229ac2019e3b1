// SPDX-License-Identifier: GPL-3.0-or-later
// Texts between the command line and the terminal: user texts in messages
// with their invisible characters spelled out, and words quoted so that a
// shell reads them back unchanged.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless/MessageText.h"
#include "headless/RunScan.h"

namespace {

TEST(MessageText, EscapedSpellsOutInvisibleCharacters) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"plain 12,5 \xC3\xA4\xE2\x82\xAC", "plain 12,5 \xC3\xA4\xE2\x82\xAC"},
      {std::string("\x01" "5\t\r\n\x7F", 6), "\\x015\\x09\\x0D\\x0A\\x7F"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\xC2\x85", "\\u0085"},                       // C1 control NEL
      {"\xE2\x80\xAE" "1\xE2\x81\xA9", "\\u202E1\\u2069"},  // override, pop isolate
      {"\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F", "\\u061C\\u200E\\u200F"},
      {"\xE2\x80\x8B", "\xE2\x80\x8B"},  // a zero-width space is no control
      {"\xFF" "9\xE2\x82", "\\xFF9\\xE2\\x82"},  // bytes of no valid sequence
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(headless::Escaped(c.text), c.shown);
  }
}

// A user's text in a message: quoted and spelled out, and a long one cut
// after whole characters.
TEST(MessageText, QuoteSpellsOutAndCutsAtCharacters) {
  struct Case {
    std::string text;
    std::size_t longest;
    std::string quoted;
  };
  const std::vector<Case> cases = {
      {"abc", std::string::npos, "'abc'"},
      {"", std::string::npos, "''"},
      {"a\x01" "b", std::string::npos, "'a\\x01b'"},
      {"abc", 3, "'abc'"},
      {"abcd", 3, "'abc...'"},
      {"\xC3\xA4\xC3\xB6\xC3\xBC", 2, "'\xC3\xA4\xC3\xB6...'"},  // no half character
      {"\x01\x02\x03", 1, "'\\x01...'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quoted);
    EXPECT_EQ(headless::Quote(c.text, c.longest), c.quoted);
  }
}

// Each word, quoted and handed to bash, comes back byte for byte.
TEST(MessageText, ShellQuoteReadsBackInBash) {
  const std::vector<std::string> words = {
      "1e27", "-5", "*3", "^2", "", "a b", "it's", "$HOME", "`x`", "!x",
      "\\", std::string("\x01" "5", 2), "\xE2\x80\xAE" "9", "'\x02\\'", "\xC3\xA4 \xC2\x85"};
  for (const std::string& word : words) {
    SCOPED_TRACE(headless::Escaped(word));
    const std::string quoted = headless::ShellQuote(word);
    EXPECT_EQ(headless::Escaped(quoted), quoted) << "nothing invisible in the quoted word";
    const auto run = headlesstest::RunShellLine("printf %s " + quoted);
    EXPECT_EQ(run.out, word);
  }
  EXPECT_EQ(headless::ShellQuote("--logx=^2"), "--logx=^2");
  EXPECT_EQ(headless::ShellQuote("--logx=*3"), "'--logx=*3'");
}

}  // namespace
