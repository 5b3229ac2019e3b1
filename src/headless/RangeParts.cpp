// SPDX-License-Identifier: GPL-3.0-or-later
#include "headless/RangeParts.h"

#include "headless/MessageText.h"
#include "platform/NumberText.h"
#include "platform/RunError.h"

namespace headless {

using platform::Number;

std::optional<Range> ReadRange(const std::string& start, const std::string& end) {
  try {
    const scan::RangeRead read = scan::ReadRange(start, end, platform::NumberFormat{});
    if (read.tooLong) return std::nullopt;
    return read.range;
  } catch (const platform::RunError&) {
    return std::nullopt;
  }
}

Offset CountNumbers(const Number& first, const Number& last) {
  if (last < first) return 0;
  // The difference of two numbers of at most 27 digits is exact, and its
  // whole part is written with all its digits.
  Offset count = 0;
  for (const char c : platform::Floor(last - first).toText()) count = count * 10 + (c - '0');
  return count + 1;
}

Number NumberAt(const Number& first, Offset offset) {
  return first + Number::FromParts(false, offset, 0);
}

std::optional<Stretch> PartOf(const Range& range, unsigned k, unsigned parts) {
  const Offset count = CountNumbers(range.startN, range.endN);
  const Offset from = count * (k - 1) / parts;
  const Offset to = count * k / parts;  // one past the part's last number
  if (to == from) return std::nullopt;
  return Stretch{NumberAt(range.startN, from), NumberAt(range.startN, to - 1)};
}

std::optional<std::string> RootCarriesState(const RootOptions& root, const Range& range) {
  const std::optional<scan::RootCarry> carry = scan::RootWindowCarries(root, range);
  if (!carry) return std::nullopt;
  constexpr std::size_t kLongest = 40;  // a long text is cut short in the note
  if (carry->step == scan::RootCarry::Step::Root) {
    return "the Root power n^(1/" + Quote(carry->text, kLongest) +
           ") passes the range of a double for some numbers of the range and not for others";
  }
  return "the Root window bound " + Quote(carry->text, kLongest) +
         " times the root passes the range of a double for some numbers of the range";
}

}  // namespace headless
