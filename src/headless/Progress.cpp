// SPDX-License-Identifier: GPL-3.0-or-later
#include "headless/Progress.h"

#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "headless/RowWriter.h"
#include "headless/RangeParts.h"

namespace headless {

namespace {

/// "42s", "12m05s", "3h07m", "2d04h": two units at most, rounded up.
std::string Duration(double seconds) {
  // Rounding up comes before the split into units, so a carry reaches the larger one: 59.2 becomes
  // 60 and prints "1m00s", not "60s". A negative time counts as 0.
  const double whole = std::ceil(std::max(0.0, seconds));
  // This bound also catches an infinite estimate, which has no defined conversion to an integer.
  if (whole >= 100.0 * 86400) return ">99d";
  const auto s = static_cast<std::uint64_t>(whole);
  char text[32];
  if (s < 60) {
    std::snprintf(text, sizeof text, "%" PRIu64 "s", s);
  } else if (s < 3600) {
    std::snprintf(text, sizeof text, "%" PRIu64 "m%02" PRIu64 "s", s / 60, s % 60);
  } else if (s < 86400) {
    std::snprintf(text, sizeof text, "%" PRIu64 "h%02" PRIu64 "m", s / 3600, s % 3600 / 60);
  } else {
    std::snprintf(text, sizeof text, "%" PRIu64 "d%02" PRIu64 "h", s / 86400, s % 86400 / 3600);
  }
  return text;
}

}  // namespace

std::string ProgressText(double done, double count, double seconds) {
  const double fraction = count > 0 ? std::clamp(done / count, 0.0, 1.0) : 0.0;
  char percent[16];
  // Never 100.0% before the end: a shown fraction rounds down.
  std::snprintf(percent, sizeof percent, "%.1f%%", std::floor(fraction * 1000) / 10);
  // Returning here keeps the division below away from a zero `done`.
  if (done <= 0 || seconds <= 0) return percent;
  // The time left assumes the average pace so far: 25 of 100 done in 10 seconds gives 10 * 75 /
  // 25, so "25.0%  30s left".
  return std::string(percent) + "  " + Duration(seconds * (count - done) / done) + " left";
}

Progress::Progress(RowWriter& out, const std::optional<platform::Number>& first,
                   const std::optional<platform::Number>& last)
    : enabled_(isatty(STDERR_FILENO) != 0), shared_(enabled_ && isatty(out.fd()) != 0) {
  if (first && last) {
    first_ = first;
    count_ = static_cast<double>(CountNumbers(*first, *last));
  }
  // The hook holds `this`, so this object must outlive the last write that `out` makes.
  out.beforeWrite = [this] {
    if (shared_) clear();
  };
}

void Progress::show(const platform::Number& at, std::uint64_t tested, double seconds) {
  if (!enabled_) return;
  std::string fraction;
  if (first_ && count_ > 0) {
    // CountNumbers includes both ends and `at` itself is not done, hence the minus 1: from 10 to
    // 15 it counts 6, and 5 are done.
    const double done = at > *first_ ? static_cast<double>(CountNumbers(*first_, at)) - 1 : 0.0;
    fraction = "  " + ProgressText(done, count_, seconds);
  }
  // The carriage return overwrites the old line, and the escape sequence erases what a longer one
  // left behind.
  std::fprintf(stderr, "\r%s%s  tested %" PRIu64 "  %.0f/s%s\x1b[K", label.c_str(),
               at.toText().c_str(), tested,
               seconds > 0 ? static_cast<double>(tested) / seconds : 0.0, fraction.c_str());
  shown_ = true;
}

void Progress::clear() {
  if (shown_) std::fputs("\r\x1b[K", stderr);
  shown_ = false;
}

}  // namespace headless
