// SPDX-License-Identifier: GPL-3.0-or-later
// Number texts: reading and writing numbers for the window.
//
// ParseNumber and ReadsAsNumber share one scanner (ScanNumberText), so the
// range fields and the LogB caption can never disagree about what is a
// number. Values are built from the scanned digits exactly; exponents are
// clamped while they are read, so neither a long text nor a huge exponent can
// overflow an int or make the work grow beyond one pass over the text.

#include "platform/NumberText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>

#include "platform/PowersOfTen.h"
#include "platform/RunError.h"
#include "platform/Utf8.h"

namespace platform {

namespace {

using U128 = unsigned __int128;

/// Exponents are clamped to this magnitude while read; any value beyond it
/// already overflows or rounds to zero, whatever the number of digits.
constexpr std::int64_t kExponentClamp = 1'000'000'000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool StartsWith(std::string_view text, std::size_t at, std::string_view prefix) {
  return !prefix.empty() && text.substr(at, prefix.size()) == prefix;
}

/// Reads an exponent's digits from s[i] on, clamped to kExponentClamp; i ends
/// after the last digit.
std::int64_t ClampedExponentDigits(std::string_view s, std::size_t& i) {
  std::int64_t e = 0;
  while (i < s.size() && IsDigit(s[i])) {
    e = e * 10 + (s[i] - '0');
    if (e > kExponentClamp) e = kExponentClamp;
    ++i;
  }
  return e;
}

/// What the scanner found in a text that is a number.
struct ScannedNumber {
  bool negative = false;
  std::string_view whole;     ///< the whole part's digits and group separators
  std::string_view fraction;  ///< the fractional digits
  std::int64_t exponent = 0;  ///< the written exponent, clamped
};

/// The grammar of ParseNumber; nullopt when the text is not a number.
std::optional<ScannedNumber> ScanNumberText(std::string_view text, const NumberFormat& format) {
  auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);

  ScannedNumber out;
  std::size_t i = 0;
  const std::size_t n = text.size();
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    out.negative = text[i] == '-';
    ++i;
  }
  // Whole part: digits, with group separators between digits; every group
  // after the first has exactly three digits.
  const std::size_t wholeStart = i;
  std::size_t groupDigits = 0;
  bool grouped = false;
  while (i < n) {
    if (IsDigit(text[i])) {
      ++groupDigits;
      ++i;
      continue;
    }
    // The decimal separator wins when the two separators are the same.
    if (StartsWith(text, i, format.decimalSeparator)) break;
    if (StartsWith(text, i, format.groupSeparator)) {
      if (groupDigits == 0 || (grouped && groupDigits != 3)) return std::nullopt;
      const std::size_t after = i + format.groupSeparator.size();
      if (after >= n || !IsDigit(text[after])) return std::nullopt;
      grouped = true;
      groupDigits = 0;
      i = after;
      continue;
    }
    break;
  }
  if (grouped && groupDigits != 3) return std::nullopt;
  out.whole = text.substr(wholeStart, i - wholeStart);
  // Decimal part.
  if (StartsWith(text, i, format.decimalSeparator)) {
    i += format.decimalSeparator.size();
    const std::size_t fractionStart = i;
    while (i < n && IsDigit(text[i])) ++i;
    out.fraction = text.substr(fractionStart, i - fractionStart);
  }
  if (out.whole.empty() && out.fraction.empty()) return std::nullopt;
  // Exponent.
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    bool negativeExponent = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
      negativeExponent = text[i] == '-';
      ++i;
    }
    if (i >= n || !IsDigit(text[i])) return std::nullopt;
    const std::int64_t e = ClampedExponentDigits(text, i);
    out.exponent = negativeExponent ? -e : e;
  }
  if (i != n) return std::nullopt;
  return out;
}

/// The description of the error for a text that is no number.
std::string NotANumber(std::string_view text) {
  std::string s = "Type mismatch: \"";
  s.append(text);
  s += "\" is not a number";
  return s;
}

/// The value of up to 38 decimal digits, in 64-bit chunks of up to 19.
U128 DigitsValue(const char* digits, std::int64_t count) {
  U128 value = 0;
  while (count > 0) {
    const std::int64_t n = count < 19 ? count : 19;
    std::uint64_t chunk = 0;
    for (std::int64_t k = 0; k < n; ++k) chunk = chunk * 10 + static_cast<unsigned>(digits[k] - '0');
    value = value * static_cast<std::uint64_t>(kPow10[static_cast<std::size_t>(n)]) + chunk;
    digits += n;
    count -= n;
  }
  return value;
}

/// The Number of a scanned text: its digits rounded half to even at the last
/// place that fits 96 bits and scale 28.
Number ValueOf(const ScannedNumber& s) {
  // The significant digits in order (leading and trailing zeros dropped):
  // the first kBuffer are kept, and beyond them only their count matters,
  // because the last one is nonzero and so breaks any tie.
  constexpr std::int64_t kBuffer = 64;
  char digits[kBuffer];
  std::int64_t seen = 0;          // digits from the first nonzero one on
  std::int64_t lastNonZero = -1;  // index among them of the last nonzero one
  auto take = [&](char c) {
    if (seen == 0 && c == '0') return;
    if (seen < kBuffer) digits[seen] = c;
    if (c != '0') lastNonZero = seen;
    ++seen;
  };
  for (char c : s.whole)
    if (IsDigit(c)) take(c);
  for (char c : s.fraction) take(c);
  if (lastNonZero < 0) return Number();
  const std::int64_t count = lastNonZero + 1;
  // The value is digits * 10^placeOfLast; its leading digit's place:
  const std::int64_t placeOfLast =
      s.exponent - static_cast<std::int64_t>(s.fraction.size()) + (seen - count);
  const std::int64_t placeOfFirst = placeOfLast + count - 1;
  if (placeOfFirst >= 29) throw RunError(ErrorKind::Overflow);
  if (placeOfFirst < -29) return Number();  // below half the smallest unit
  // Keep the digits down to place 10^-29 (one beyond the smallest unit, for
  // the rounding); at most 58 of them. Lower digits only break ties.
  const std::int64_t keepable = placeOfFirst + 1 + 29;
  const std::int64_t keep = count < keepable ? count : keepable;
  const bool sticky = keep < count;
  // The kept digits, exactly, as high * 10^29 + low, with scale `scale`.
  int scale = static_cast<int>(keep - 1 - placeOfFirst);
  U128 high = 0, low = 0;
  const std::int64_t lowCount = keep < 29 ? keep : 29;
  const std::int64_t highCount = keep - lowCount;
  if (highCount > 0) high = DigitsValue(digits, highCount);
  low = DigitsValue(digits + highCount, lowCount);
  // Drop digits from the right until the scale is at most 28 and the value
  // fits 96 bits. A nonzero high part means 30 or more digits, which never
  // fit, so the loop also runs until the high part is gone.
  std::uint64_t lastDigit = 0;
  bool rest = sticky;
  bool dropped = sticky;
  auto dropDigit = [&]() {
    rest = rest || lastDigit != 0;
    lastDigit = static_cast<std::uint64_t>(low % 10);
    low /= 10;
    // Bring one digit down from the high part.
    low += (high % 10) * kPow10[28];
    high /= 10;
    --scale;
    dropped = true;
  };
  while (high != 0 || scale > Number::kMaxScale || low > Number::kMaxCoefficient) {
    if (scale <= 0) throw RunError(ErrorKind::Overflow);
    dropDigit();
  }
  if (scale < 0) {
    // A whole number with its trailing zeros written as an exponent.
    const int k = -scale;
    if (low > Number::kMaxCoefficient / kPow10[static_cast<std::size_t>(k)])
      throw RunError(ErrorKind::Overflow);
    return Number::FromParts(s.negative, low * kPow10[static_cast<std::size_t>(k)], 0);
  }
  if (dropped && (lastDigit > 5 || (lastDigit == 5 && (rest || (low & 1) != 0)))) {
    ++low;
    if (low > Number::kMaxCoefficient) {
      if (scale == 0) throw RunError(ErrorKind::Overflow);
      low = low / 10 + 1;  // 2^96 ends in 6: rounds up
      --scale;
    }
  }
  // The smallest scale that holds the value.
  while (scale > 0 && low % 10 == 0) {
    low /= 10;
    --scale;
  }
  return Number::FromParts(s.negative, low, scale);
}

/// Up to 15 significant digits of a finite, nonzero double, rounded to
/// nearest; exponent10 is the place of the first digit.
struct Digits15 {
  char digits[16] = {};
  int count = 0;  ///< significant digits without trailing zeros
  int exponent10 = 0;
};

Digits15 SignificantDigits(double magnitude) {
  char buf[40];
  const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 14);
  Digits15 d;
  const char* p = buf;
  for (; p < res.ptr && *p != 'e'; ++p)
    if (*p != '.') d.digits[d.count++] = *p;
  ++p;  // 'e'
  const bool negativeExponent = *p == '-';
  ++p;
  int e = 0;
  std::from_chars(p, res.ptr, e);
  d.exponent10 = negativeExponent ? -e : e;
  while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
  return d;
}

/// A double's decimal digits rounded half away from zero to `decimals`
/// places, by way of its 15 significant digits (so a value that shows as
/// 1.005 in the general form shows as 1.01 with two decimals). Returns the
/// whole part's digits and exactly `decimals` fractional digits.
void FixedDigits(double magnitude, int decimals, std::string& whole, std::string& fraction) {
  whole = "0";
  fraction.assign(static_cast<std::size_t>(decimals), '0');
  if (magnitude == 0) return;
  const Digits15 d = SignificantDigits(magnitude);
  // Place p of digit i is exponent10 - i; keep places >= -decimals.
  // Lay the digits out as a string of places from max(exponent10, 0) down to
  // -decimals, then round at the first dropped digit.
  const int top = d.exponent10 > 0 ? d.exponent10 : 0;
  const int width = top + decimals + 1;
  std::string placed(static_cast<std::size_t>(width), '0');
  bool roundUp = false;
  for (int i = 0; i < d.count; ++i) {
    const int place = d.exponent10 - i;
    if (place >= -decimals) {
      placed[static_cast<std::size_t>(top - place)] = d.digits[i];
    } else if (place == -decimals - 1) {
      roundUp = d.digits[i] >= '5';
    }
  }
  if (roundUp) {
    int k = width - 1;
    while (k >= 0 && placed[static_cast<std::size_t>(k)] == '9') placed[static_cast<std::size_t>(k--)] = '0';
    if (k >= 0) {
      ++placed[static_cast<std::size_t>(k)];
    } else {
      placed.insert(placed.begin(), '1');
    }
  }
  const std::size_t wholeDigits = placed.size() - static_cast<std::size_t>(decimals);
  whole = placed.substr(0, wholeDigits);
  fraction = placed.substr(wholeDigits);
  const std::size_t firstNonZero = whole.find_first_not_of('0');
  whole = firstNonZero == std::string::npos ? "0" : whole.substr(firstNonZero);
}

// ---------------------------------------------------------------------------
// The leading value of a text, read in steps: blanks out, then either a
// radix literal ("&H...", "&O...") or a decimal number, whose value comes
// from from_chars once overflow and underflow are decided.

/// The text with its blanks left out: they count nowhere, not even inside
/// the digits or between "&" and "H".
std::string WithoutBlanks(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') s += c;
  return s;
}

/// "&H" or "&O" in either case: the text is a hexadecimal or octal literal.
bool IsRadixLiteral(std::string_view s) {
  return s.size() >= 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o');
}

/// The value of a radix literal's digits after "&H" or "&O", up to the first
/// character that is no digit of the radix, as a signed 32-bit integer; more
/// than 32 bits of digits raise Overflow.
double RadixLiteralValue(std::string_view s) {
  const bool hex = s[1] == 'H' || s[1] == 'h';
  const unsigned base = hex ? 16 : 8;
  std::uint64_t value = 0;
  for (std::size_t i = 2; i < s.size(); ++i) {
    const char c = s[i];
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else {
      break;
    }
    if (digit >= base) break;
    value = value * base + digit;
    if (value > 0xFFFFFFFFull) throw RunError(ErrorKind::Overflow);
  }
  return static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
}

/// The decimal number a text (without blanks) begins with: [sign] digits
/// [. digits] [exponent].
struct LeadingDecimal {
  std::string mantissa;  ///< "-" if negative, the digits and ".", as from_chars reads them
  std::int64_t wholeDigits = 0;           ///< significant digits before the point
  std::int64_t leadingFractionZeros = 0;  ///< zeros after the point before the first nonzero digit
  bool significant = false;               ///< a nonzero digit was read
  std::int64_t exponent = 0;              ///< the written exponent, clamped; 0 without one
};

/// The exponent that follows the mantissa at s[i] ("E", "e", "D" or "d", an
/// optional sign and at least one digit); 0 where none follows, since reading
/// stops before a letter that no digits follow ("1e+" is 1).
std::int64_t ExponentAt(std::string_view s, std::size_t i) {
  if (i >= s.size() || (s[i] != 'E' && s[i] != 'e' && s[i] != 'D' && s[i] != 'd')) return 0;
  std::size_t j = i + 1;
  bool negative = false;
  if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
    negative = s[j] == '-';
    ++j;
  }
  if (j >= s.size() || !IsDigit(s[j])) return 0;
  const std::int64_t e = ClampedExponentDigits(s, j);
  return negative ? -e : e;
}

/// Reads the decimal number s begins with, up to the first character that
/// cannot continue it ("1.5.5" stops at the second point).
LeadingDecimal ScanLeadingDecimal(std::string_view s) {
  LeadingDecimal out;
  std::size_t i = 0;
  const std::size_t n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') out.mantissa += '-';
    ++i;
  }
  std::size_t mantissaDigits = 0;
  while (i < n && IsDigit(s[i])) {
    if (!(out.wholeDigits == 0 && s[i] == '0')) ++out.wholeDigits;
    out.mantissa += s[i++];
    ++mantissaDigits;
  }
  out.significant = out.wholeDigits > 0;
  if (i < n && s[i] == '.') {
    out.mantissa += '.';
    ++i;
    while (i < n && IsDigit(s[i])) {
      if (!out.significant && s[i] == '0') ++out.leadingFractionZeros;
      if (s[i] != '0') out.significant = true;
      out.mantissa += s[i++];
      ++mantissaDigits;
    }
  }
  if (mantissaDigits == 0) return out;  // a sign or a point alone: no number
  out.exponent = ExponentAt(s, i);
  return out;
}

/// The double of a decimal number with a nonzero digit. Overflow and
/// underflow are decided by the leading digit's place, so that from_chars
/// only sees exponents it can represent.
double DecimalValue(const LeadingDecimal& d) {
  const bool negative = d.mantissa[0] == '-';
  const std::int64_t placeOfFirst =
      (d.wholeDigits > 0 ? d.wholeDigits - 1 : -(d.leadingFractionZeros + 1)) + d.exponent;
  if (placeOfFirst > 400) throw RunError(ErrorKind::Overflow);
  if (placeOfFirst < -400) return negative ? -0.0 : 0.0;
  const std::string number = d.mantissa + 'e' + std::to_string(d.exponent);
  double value = 0;
  const auto res = std::from_chars(number.data(), number.data() + number.size(), value);
  if (res.ec == std::errc::result_out_of_range) {
    if (placeOfFirst > 0) throw RunError(ErrorKind::Overflow);
    return negative ? -0.0 : 0.0;
  }
  if (std::isinf(value)) throw RunError(ErrorKind::Overflow);
  return value;
}

}  // namespace

Number ParseNumber(std::string_view text, const NumberFormat& format) {
  const auto scanned = ScanNumberText(text, format);
  if (!scanned) {
    if (text.empty()) throw RunError(ErrorKind::TypeMismatch, "Type mismatch: the text is empty");
    throw RunError(ErrorKind::TypeMismatch, NotANumber(text));
  }
  return ValueOf(*scanned);
}

bool ReadsAsNumber(std::string_view text, const NumberFormat& format) {
  return ScanNumberText(text, format).has_value();
}

double LeadingValue(std::string_view text) {
  const std::string s = WithoutBlanks(text);
  if (IsRadixLiteral(s)) return RadixLiteralValue(s);
  const LeadingDecimal number = ScanLeadingDecimal(s);
  if (!number.significant) return 0;  // no digits, or zeros only ("-0" too)
  return DecimalValue(number);
}

std::string FormatGeneral(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  if (value == 0) return "0";
  const Digits15 d = SignificantDigits(std::fabs(value));
  std::string out = value < 0 ? "-" : "";
  const int e = d.exponent10;
  if (e >= 15 || e < -5) {
    out += d.digits[0];
    if (d.count > 1) {
      out += '.';
      out.append(d.digits + 1, static_cast<std::size_t>(d.count - 1));
    }
    out += e < 0 ? "E-" : "E+";
    const int ae = e < 0 ? -e : e;
    if (ae < 10) out += '0';
    out += std::to_string(ae);
    return out;
  }
  if (e < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-e - 1), '0');
    out.append(d.digits, static_cast<std::size_t>(d.count));
    return out;
  }
  // Whole digits: places e .. 0; the rest after the point.
  for (int place = e, i = 0; place >= 0; --place, ++i) out += i < d.count ? d.digits[i] : '0';
  if (d.count > e + 1) {
    out += '.';
    out.append(d.digits + e + 1, static_cast<std::size_t>(d.count - e - 1));
  }
  return out;
}

std::string FormatWithSignBlank(double value) {
  std::string text = FormatGeneral(value);
  if (text.empty() || text[0] != '-') text.insert(text.begin(), ' ');
  return text;
}

std::string FormatFixed(double value, int decimals, const NumberFormat& format) {
  if (!std::isfinite(value)) throw RunError(ErrorKind::Overflow);
  if (decimals < 0) decimals = 0;
  std::string whole, fraction;
  FixedDigits(std::fabs(value), decimals, whole, fraction);
  const bool showsZero = whole == "0" && fraction.find_first_not_of('0') == std::string::npos;
  std::string out = value < 0 && !showsZero ? "-" : "";
  for (std::size_t k = 0; k < whole.size(); ++k) {
    if (k != 0 && (whole.size() - k) % 3 == 0) out += format.groupSeparator;
    out += whole[k];
  }
  if (decimals > 0) {
    out += format.decimalSeparator;
    out += fraction;
  }
  return out;
}

std::string TwoDigits(int value) {
  const long long v = value;
  const long long magnitude = v < 0 ? -v : v;
  std::string out = v < 0 ? "-" : "";
  if (magnitude < 10) out += '0';
  out += std::to_string(magnitude);
  return out;
}

std::string TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

std::size_t CharCount(std::string_view text) {
  std::size_t count = 0;
  for (char c : text)
    if (!IsContinuationByte(c)) ++count;
  return count;
}

std::string Hex32(std::int32_t value) {
  char buf[8];
  const auto res = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint32_t>(value), 16);
  std::string out(buf, res.ptr);
  for (char& c : out)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

namespace {

/// Rounds half to even (the default rounding mode, which the program never
/// changes); NaN and infinities raise Overflow.
double RoundHalfEven(double value) {
  if (!std::isfinite(value)) throw RunError(ErrorKind::Overflow);
  return std::nearbyint(value);
}

}  // namespace

std::int32_t ToInt32(double value) {
  const double r = RoundHalfEven(value);
  if (r < -2147483648.0 || r > 2147483647.0) throw RunError(ErrorKind::Overflow);
  return static_cast<std::int32_t>(r);
}

}  // namespace platform
