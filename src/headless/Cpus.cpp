// SPDX-License-Identifier: GPL-3.0-or-later
#include "headless/Cpus.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <thread>

namespace headless {

namespace {

std::optional<std::string> ReadText(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// ceil(quota / period) for a positive quota and period.
std::optional<int> CpusOfQuota(long long quota, long long period) {
  if (quota <= 0 || period <= 0) return std::nullopt;
  const long long cpus = (quota + period - 1) / period;
  return static_cast<int>(std::min<long long>(cpus, 1 << 20));
}

/// cpu.max holds "QUOTA PERIOD" or "max PERIOD".
std::optional<int> ReadCpuMax(const std::string& file) {
  const auto text = ReadText(file);
  if (!text) return std::nullopt;
  std::istringstream in(*text);
  std::string quota;
  long long period = 0;
  if (!(in >> quota >> period) || quota == "max") return std::nullopt;
  try {
    return CpusOfQuota(std::stoll(quota), period);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

/// cpu.cfs_quota_us is -1 when the cgroup has no quota.
std::optional<int> ReadCfsQuota(const std::string& dir) {
  const auto quota = ReadText(dir + "/cpu.cfs_quota_us");
  const auto period = ReadText(dir + "/cpu.cfs_period_us");
  if (!quota || !period) return std::nullopt;
  try {
    return CpusOfQuota(std::stoll(*quota), std::stoll(*period));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<int> Smaller(std::optional<int> a, std::optional<int> b) {
  if (a && b) return std::min(*a, *b);
  return a ? a : b;
}

/// The tightest limit that `read` finds in `dir` + `path` and in every
/// folder above it, up to `dir` itself.
template <typename Read>
std::optional<int> TightestUpwards(const std::string& dir, std::string path, Read read) {
  std::optional<int> limit;
  // A cgroup path never climbs ("..") or it is not one we can read.
  if (path.find("/..") != std::string::npos) return std::nullopt;
  while (true) {
    limit = Smaller(limit, read(dir + path));
    if (path.empty() || path == "/") break;
    const std::size_t slash = path.find_last_of('/');
    path.erase(slash == std::string::npos ? 0 : slash);
  }
  return limit;
}

}  // namespace

std::optional<int> AffinityCpus() {
  // A mask big enough for any machine: sched_getaffinity fails with EINVAL
  // when the kernel's mask is larger than the one given.
  for (int cpus = 1024; cpus <= (1 << 16); cpus *= 4) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) return std::nullopt;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set);
    const bool read = sched_getaffinity(0, size, set) == 0;
    const int count = read ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (read) return count > 0 ? std::optional<int>(count) : std::nullopt;
    if (errno != EINVAL) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<int> CgroupCpuLimit(std::string_view membership, const std::string& cgroupRoot) {
  std::optional<int> limit;
  std::istringstream lines{std::string(membership)};
  std::string line;
  // Each line is "ID:CONTROLLERS:PATH"; "0::PATH" is the unified hierarchy.
  while (std::getline(lines, line)) {
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (line.substr(0, first) == "0" && controllers.empty()) {
      limit = Smaller(limit, TightestUpwards(cgroupRoot, path, [](const std::string& dir) {
                        return ReadCpuMax(dir + "/cpu.max");
                      }));
      continue;
    }
    bool cpu = false;
    std::istringstream names(controllers);
    for (std::string name; std::getline(names, name, ',');) cpu = cpu || name == "cpu";
    if (!cpu) continue;
    // The v1 cpu controller is mounted under its controllers' names, or
    // under "cpu" alone with a link for the joined name.
    for (const std::string& mount : {controllers, std::string("cpu")}) {
      if (const auto found = TightestUpwards(cgroupRoot + "/" + mount, path, ReadCfsQuota)) {
        limit = Smaller(limit, found);
        break;
      }
    }
  }
  return limit;
}

int AvailableCpus() {
  std::optional<int> cpus = AffinityCpus();
  if (const auto membership = ReadText("/proc/self/cgroup")) {
    cpus = Smaller(cpus, CgroupCpuLimit(*membership, "/sys/fs/cgroup"));
  }
  if (!cpus) cpus = static_cast<int>(std::thread::hardware_concurrency());
  return std::max(1, *cpus);
}

}  // namespace headless
