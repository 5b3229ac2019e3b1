// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The CPUs this process may run on, for --jobs=all: the CPUs of its
// affinity mask (taskset, srun --cpus-per-task, cpusets) and the CPU time
// its cgroup allows (containers, systemd's CPUQuota), the smaller of the
// two, and at least one.

#include <optional>
#include <string>
#include <string_view>

namespace headless {

/// CPUs in the affinity mask of this process; none when it cannot be read.
[[nodiscard]] std::optional<int> AffinityCpus();

/// The CPUs that the cgroup quota allows, rounded up: the tightest quota of
/// the process's cgroup and the cgroups above it. `membership` is the text of
/// /proc/self/cgroup; `cgroupRoot` is where the cgroup file systems are
/// mounted (/sys/fs/cgroup). Reads cpu.max of the unified hierarchy and, for
/// the v1 cpu controller, cpu.cfs_quota_us over cpu.cfs_period_us. None when
/// no quota is set or none can be read.
[[nodiscard]] std::optional<int> CgroupCpuLimit(std::string_view membership,
                                                const std::string& cgroupRoot);

/// The workers that --jobs=all starts: the smaller of AffinityCpus and the
/// cgroup limit of this process, falling back on the CPUs the system has,
/// and at least 1.
[[nodiscard]] int AvailableCpus();

}  // namespace headless
