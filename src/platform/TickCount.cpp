// SPDX-License-Identifier: GPL-3.0-or-later
#include <time.h>

#include "platform/Platform.h"

namespace platform {

std::int32_t SystemTickCount() {
  timespec ts{};
  // CLOCK_BOOTTIME counts from system start, suspend included, as the tick
  // count of a desktop system does.
  clock_gettime(CLOCK_BOOTTIME, &ts);
  const auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                  static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
}

}  // namespace platform
