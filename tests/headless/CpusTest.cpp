// SPDX-License-Identifier: GPL-3.0-or-later
// The CPUs --jobs=all starts workers for: the cgroup quota read from a small
// cgroup tree, and the affinity mask of a program started under taskset.

#include <gtest/gtest.h>

#include <sched.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "headless/Cpus.h"
#include "headless/RunScan.h"

namespace {

namespace fs = std::filesystem;

/// A cgroup file system in a temporary folder: files written by path.
class CgroupTree {
 public:
  // The process id keeps test programs running side by side apart, and clearing first drops
  // leftovers under the same id. Two trees alive in one process would share the folder, so create
  // them one after the other.
  CgroupTree() : root_(fs::temp_directory_path() / ("corvanic-cgroup-" + std::to_string(getpid()))) {
    fs::remove_all(root_);
  }
  ~CgroupTree() { fs::remove_all(root_); }
  void put(const std::string& path, const std::string& text) const {
    // Pass a relative path: joining an absolute one would replace root_ instead of extending it.
    const fs::path file = root_ / path;
    fs::create_directories(file.parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // reader opens the file.
    std::ofstream(file) << text;
  }
  std::string root() const { return root_.string(); }

 private:
  fs::path root_;
};

// Each case pairs a small tree with a membership text whose lines read id:controllers:path. The
// limit is quota over period, rounded up: 150000 / 100000 gives 2, and 5000 / 100000 gives 1. The
// smallest limit found on the way up to the root wins, and nullopt means that no quota applies.
TEST(CgroupCpuLimit, QuotaOfTheCgroupAndThoseAboveIt) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::string membership;
    std::optional<int> cpus;
  };
  const Case cases[] = {
      {"v2 without a quota", {{"a/cpu.max", "max 100000\n"}}, "0::/a\n", std::nullopt},
      {"v2 quota rounds up", {{"a/cpu.max", "150000 100000\n"}}, "0::/a\n", 2},
      {"v2 whole CPUs", {{"a/cpu.max", "400000 100000\n"}}, "0::/a\n", 4},
      {"v2 below one CPU is one", {{"a/cpu.max", "5000 100000\n"}}, "0::/a\n", 1},
      {"v2 a parent's quota is tighter",
       {{"a/cpu.max", "200000 100000\n"}, {"a/b/c/cpu.max", "max 100000\n"}},
       "0::/a/b/c\n",
       2},
      {"v2 the child's quota is tighter",
       {{"a/cpu.max", "800000 100000\n"}, {"a/b/cpu.max", "300000 100000\n"}},
       "0::/a/b\n",
       3},
      {"v2 the namespace root's own quota", {{"cpu.max", "200000 100000\n"}}, "0::/\n", 2},
      {"v2 an unreadable file is no quota", {{"a/cpu.max", "garbage\n"}}, "0::/a\n", std::nullopt},
      {"v2 a path that climbs is not read", {{"cpu.max", "100000 100000\n"}}, "0::/../x\n",
       std::nullopt},
      {"v1 without a quota",
       {{"cpu,cpuacct/j/cpu.cfs_quota_us", "-1\n"}, {"cpu,cpuacct/j/cpu.cfs_period_us", "100000\n"}},
       "4:cpu,cpuacct:/j\n0::/\n",
       std::nullopt},
      {"v1 joined controllers",
       {{"cpu,cpuacct/j/cpu.cfs_quota_us", "250000\n"},
        {"cpu,cpuacct/j/cpu.cfs_period_us", "100000\n"}},
       "7:memory:/j\n4:cpu,cpuacct:/j\n",
       3},
      {"v1 mounted as cpu alone",
       {{"cpu/j/cpu.cfs_quota_us", "100000\n"}, {"cpu/j/cpu.cfs_period_us", "100000\n"}},
       "4:cpuacct,cpu:/j\n",
       1},
      {"no cpu controller", {{"memory/j/cpu.max", "100000 100000\n"}}, "7:memory:/j\n",
       std::nullopt},
      {"the smaller of v1 and v2",
       {{"cpu/j/cpu.cfs_quota_us", "600000\n"},
        {"cpu/j/cpu.cfs_period_us", "100000\n"},
        {"u/cpu.max", "500000 100000\n"}},
       "1:cpu:/j\n0::/u\n",
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop so that each case starts from an empty folder; a quota file left by
    // the previous case could change the result.
    const CgroupTree tree;
    for (const auto& [path, text] : c.files) tree.put(path, text);
    EXPECT_EQ(headless::CgroupCpuLimit(c.membership, tree.root()), c.cpus);
  }
}

TEST(AvailableCpus, AllStartsAWorkerPerCpuOfTheAffinityMask) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  // The test pins its children to CPUs 0 and 1, which works only if this process may itself run on
  // both.
  if (!CPU_ISSET(0, &set) || !CPU_ISSET(1, &set)) GTEST_SKIP() << "CPUs 0 and 1 are not ours";
  const std::string summary = fs::temp_directory_path() / "corvanic-cpus-summary.json";
  // The empty string stands for leaving the option out, so both passes together require the
  // default to choose as many workers as --jobs=all.
  for (const char* jobs : {"--jobs=all", ""}) {
    SCOPED_TRACE(jobs);
    std::vector<std::string> words = {"/usr/bin/taskset", "-c", "0,1", CORVANIC_PROGRAM, "scan"};
    if (*jobs != '\0') words.emplace_back(jobs);
    words.insert(words.end(), {"--summary=" + summary, "1", "20000"});
    const auto run = headlesstest::RunCommand(words);
    ASSERT_EQ(run.status, 0) << run.err;
    // The comma or brace after the 2 keeps a count such as 20 from matching.
    EXPECT_TRUE(std::regex_search(headlesstest::ReadWholeFile(summary),
                                  std::regex("\"workers\": 2[,}]")));
  }
  fs::remove(summary);
  // One CPU, and the rows are those of the one-worker run.
  const auto one = headlesstest::RunCommand(
      {"/usr/bin/taskset", "-c", "1", CORVANIC_PROGRAM, "scan", "--jobs=all", "1", "3000"});
  // The reference runs without taskset and with one worker, and its output must match byte for
  // byte, row order included.
  const auto reference = headlesstest::RunScan({"--jobs=1", "1", "3000"});
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.out, reference.out);
}

}  // namespace
