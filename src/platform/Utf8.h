// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// UTF-8 steps for texts counted in characters (code points): every byte
// that is not a continuation byte (10xxxxxx) starts a character. Counting
// (CharCount) and stepping follow this one rule, so a malformed text is cut
// the same way everywhere: a stray continuation byte belongs to the
// character before it. Only continuation bytes at the very start of a text
// have no character to join; a step takes them as one, CharCount skips them.

#include <cstddef>
#include <string_view>

namespace platform {

/// Whether a byte continues the character before it (10xxxxxx).
[[nodiscard]] constexpr bool IsContinuationByte(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

/// Where the character that starts at byte `at` of `text` ends: the next
/// byte that starts a character, or the end of the text. `at` must lie
/// inside the text.
[[nodiscard]] constexpr std::size_t CharacterEnd(std::string_view text, std::size_t at) {
  std::size_t end = at + 1;
  while (end < text.size() && IsContinuationByte(text[end])) ++end;
  return end;
}

}  // namespace platform
