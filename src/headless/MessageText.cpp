// SPDX-License-Identifier: GPL-3.0-or-later
#include "headless/MessageText.h"

#include <cstdint>
#include <cstdio>

#include "platform/Utf8.h"

namespace headless {

namespace {

/// The code point of the UTF-8 sequence at text[at], and its length; a
/// length of 0 when no valid sequence (shortest form, no surrogate, at most
/// U+10FFFF) starts there.
struct CodePoint {
  char32_t value = 0;
  std::size_t length = 0;
};

CodePoint Decode(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  // `least` is the smallest value that needs this many bytes; a smaller result is an overlong
  // form.
  char32_t value = 0, least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return {};
  }
  if (at + length > text.size()) return {};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return {};
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  // E0 80 80 passes the lead and continuation tests but gives 0, below 0x800; F4 90 80 80 gives
  // 0x110000, above the last code point.
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {};
  return {value, length};
}

bool IsSpelledOut(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The format must take exactly one unsigned; those used here write at most six characters.
void AppendEscape(std::string& out, const char* format, unsigned value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, format, value);
  out += buffer;
}

/// Appends text[at ..] up to the next character, escaped when it is spelled
/// out; returns the length consumed.
std::size_t AppendOne(std::string& out, std::string_view text, std::size_t at) {
  const CodePoint c = Decode(text, at);
  if (c.length == 0) {
    AppendEscape(out, "\\x%02X", static_cast<unsigned char>(text[at]));
    return 1;
  }
  if (!IsSpelledOut(c.value)) {
    out.append(text.substr(at, c.length));
  } else if (c.value < 0x80) {
    AppendEscape(out, "\\x%02X", static_cast<unsigned>(c.value));
  } else {
    // Four digits are enough, as the highest character spelled out is U+2069.
    AppendEscape(out, "\\u%04X", static_cast<unsigned>(c.value));
  }
  return c.length;
}

// Applies the same two tests as AppendOne, so it is true exactly when AppendOne would change
// something.
bool NeedsEscapes(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const CodePoint c = Decode(text, at);
    if (c.length == 0 || IsSpelledOut(c.value)) return true;
    at += c.length;
  }
  return false;
}

}  // namespace

std::string ArgumentText(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const CodePoint c = Decode(bytes, at);
    if (c.length == 0) {
      // U+FFFD in UTF-8: three bytes for one, so the text can outgrow what was reserved.
      text += "\xEF\xBF\xBD";
      ++at;
    } else {
      text.append(bytes.substr(at, c.length));
      at += c.length;
    }
  }
  return text;
}

std::string Escaped(std::string_view text) {
  if (!NeedsEscapes(text)) return std::string(text);
  std::string out;
  for (std::size_t at = 0; at < text.size();) at += AppendOne(out, text, at);
  return out;
}

std::string Quote(std::string_view text, std::size_t longest) {
  std::size_t end = 0;
  // The cut is made on the text before escaping, so an escape counts as the one character it
  // stands for and is never split: 'abcde' with `longest` 3 gives 'abc...'.
  for (std::size_t count = 0; end < text.size() && count < longest; ++count) {
    end = platform::CharacterEnd(text, end);
  }
  if (end == text.size()) return "'" + Escaped(text) + "'";
  return "'" + Escaped(text.substr(0, end)) + "...'";
}

std::string ShellQuote(std::string_view word) {
  // An empty word must not pass bare, or the shell would see no word at all; it falls through to
  // ''.
  if (!word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                              "0123456789_./=:,+-^%@") == std::string_view::npos) {
    return std::string(word);
  }
  std::string quoted;
  if (NeedsEscapes(word)) {
    quoted = "$'";
    for (std::size_t at = 0; at < word.size();) {
      // Both characters are special inside $'...', and AppendOne would leave them as they are. Its
      // own escapes have fixed widths, so a digit that follows one is not read into it.
      if (word[at] == '\'' || word[at] == '\\') {
        quoted += '\\';
        quoted += word[at++];
      } else {
        at += AppendOne(quoted, word, at);
      }
    }
    return quoted + "'";
  }
  quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
      // and the quote reopened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace headless
