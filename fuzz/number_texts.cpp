// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target for the number texts: any bytes go to the readers of both
// number formats and the results back through the writers. Only RunError may
// leave the functions; ReadsAsNumber must accept exactly what ParseNumber
// accepts or rejects only as too large.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/Number.h"
#include "platform/NumberText.h"
#include "platform/RunError.h"

namespace {

using platform::ErrorKind;
using platform::NumberFormat;
using platform::RunError;

void Check(bool condition) {
  if (!condition) std::abort();
}

void ParseBothWays(std::string_view text, const NumberFormat& format) {
  const bool reads = platform::ReadsAsNumber(text, format);
  try {
    const platform::Number n = platform::ParseNumber(text, format);
    Check(reads);
    // A parsed value writes and reads back unchanged.
    const std::string written = n.toText();
    Check(platform::ParseNumber(written, NumberFormat{}) == n);
    // Identities that hold without rounding.
    Check(n + 0 == n && n * 1 == n && n / 1 == n && (n - n).isZero() && -(-n) == n);
    const platform::Number f = platform::Floor(n);
    Check(f <= n && n - f < 1 && f.isWhole() && n.isWhole() == (f == n));
    const double d = n.toDouble();
    (void)platform::FormatGeneral(d);
    (void)platform::FormatFixed(d, static_cast<int>(text.size() % 12), format);
    (void)platform::Number::FromDouble(d);
  } catch (const RunError& e) {
    if (e.kind() == ErrorKind::TypeMismatch) {
      Check(!reads);
    } else {
      Check(e.kind() == ErrorKind::Overflow && reads);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ParseBothWays(text, NumberFormat{});
  ParseBothWays(text, NumberFormat{",", "."});
  ParseBothWays(text, NumberFormat{".", "\xC2\xA0"});
  try {
    const double v = platform::LeadingValue(text);
    (void)platform::FormatGeneral(v);
    (void)platform::FormatWithSignBlank(v);
    (void)platform::FormatFixed(v, 2, NumberFormat{});
    try {
      (void)platform::ToInt32(v);
    } catch (const RunError&) {
    }
  } catch (const RunError& e) {
    Check(e.kind() == ErrorKind::Overflow);
  }
  return 0;
}
