// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One field of /proc/self/status in kB (VmRSS: resident now, VmHWM: peak
// resident), 0 when unknown. Used by the window benchmarks.

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

inline long ProcStatusKb(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.size() > field.size() && line.compare(0, field.size(), field) == 0 &&
        line[field.size()] == ':') {
      return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    }
  }
  return 0;
}
