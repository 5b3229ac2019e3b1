#include "headless/Stretch.h"

#include <algorithm>
#include <cmath>

#include "platform/NumberText.h"
#include "platform/RunError.h"

namespace headless {

using platform::Number;

namespace {

/// Longest range text the run accepts, in characters.
constexpr std::size_t kMaxRangeChars = 27;

/// ln of the largest double: a power whose logarithm passes it overflows.
/// The checks keep a margin on both sides, so that a rounding of std::pow
/// near the limit cannot make a "never" or "always" wrong.
constexpr double kLogMax = 709.782712893384;
constexpr double kLogMargin = 0.01;

/// The leading numeric value as the Root window reads it; nothing where
/// reading it raises (its step then fails for every number).
std::optional<double> RootValueOf(const std::string& text) {
  try {
    return platform::LeadingValue(text);
  } catch (const platform::RunError&) {
    return std::nullopt;
  }
}

/// A text quoted in a note, cut short when long.
std::string Quoted(const std::string& text) {
  constexpr std::size_t kLongest = 40;
  if (text.size() <= kLongest) return "'" + text + "'";
  return "'" + text.substr(0, kLongest) + "...'";
}

}  // namespace

std::optional<Range> ReadRange(const std::string& startText, const std::string& endText) {
  const std::string start = platform::TrimBlanks(startText);
  const std::string end = platform::TrimBlanks(endText);
  if (platform::CharCount(start) > kMaxRangeChars || platform::CharCount(end) > kMaxRangeChars) {
    return std::nullopt;
  }
  const platform::NumberFormat format;
  try {
    Range range;
    if (!start.empty() && !end.empty()) {
      range.startN = platform::ParseNumber(start, format);
      range.endN = platform::ParseNumber(end, format);
    } else if (!start.empty() || !end.empty()) {
      range.startN = platform::ParseNumber(start.empty() ? end : start, format);
      range.endN = range.startN;
    } else {
      return std::nullopt;
    }
    if (range.startN > range.endN) range.endN = range.startN;
    return range;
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
  if (!root.on) return std::nullopt;
  // Only numbers above 23 reach the Root window.
  const double high = range.endN.toDouble();
  if (!(high > 23)) return std::nullopt;
  const double low = std::max(range.startN.toDouble(), 23.0);

  // rootValue = floor(n ^ (1 / v)). With v = 0 (or 1 / v beyond a double)
  // the step fails for every number and rootValue stays 0 all along; then
  // both window ends are 0 times it, or keep 0, whatever the window text.
  const std::optional<double> v = RootValueOf(root.exp);
  if (!v || *v == 0 || !std::isfinite(1 / *v)) return std::nullopt;
  const double b = 1 / *v;
  // ln of the largest rootValue of the range; n ^ b grows with n for b > 0,
  // and stays at most 1 for b <= 0.
  double logRootHigh = 0;
  if (b > 0) {
    if (b * std::log(low) > kLogMax + kLogMargin) return std::nullopt;  // fails for every n
    logRootHigh = b * std::log(high);
    if (logRootHigh > kLogMax - kLogMargin) {
      return "the Root power n^(1/" + Quoted(root.exp) +
             ") passes the range of a double for some numbers of the range and not for others";
    }
  }

  // Each window end is floor(bound * rootValue); the product fails where it
  // passes the range of a double. The lower text exists only when the
  // window text has a "-"; otherwise it stays empty, which reads as 0.
  const std::size_t dash = root.window.find('-');
  const std::string lower = dash == std::string::npos ? std::string() : root.window.substr(0, dash);
  const std::string upper = dash == std::string::npos ? root.window : root.window.substr(dash + 1);
  // A bound that never fails gives a function of n. One that fails every
  // time keeps the previous window end, which is the previous rootValue:
  // harmless only while rootValue is 0 throughout (a negative 1 / txExp).
  for (const std::string* text : {&lower, &upper}) {
    const std::optional<double> value = RootValueOf(*text);
    if (!value || !std::isfinite(*value)) {
      if (b < 0 && std::pow(low, b) < 0.5) continue;  // rootValue is 0 for every n
    } else {
      const double bound = std::fabs(*value);
      if (bound == 0 || std::log(bound) + logRootHigh <= kLogMax - kLogMargin) continue;
    }
    return "the Root window bound " + Quoted(*text) +
           " times the root passes the range of a double for some numbers of the range";
  }
  return std::nullopt;
}

}  // namespace headless
