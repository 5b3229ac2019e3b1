// SPDX-License-Identifier: GPL-3.0-or-later
// A fresh folder per test for the scan's files, and a picture of everything
// in it, so that a test can say that a refused run changed no byte.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "headless/RunScan.h"

namespace headlesstest {

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class ScanFolder : public ::testing::Test {
 public:
  void SetUp() override {
    char pattern[] = "/tmp/corvanic-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  /// Every entry of the folder: its kind, and its bytes or where it links.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (entry.is_symlink()) {
        entries[name] = "link " + std::filesystem::read_symlink(entry.path()).string();
      } else if (entry.is_regular_file()) {
        entries[name] = "file " + ReadWholeFile(entry.path().string());
      } else {
        entries[name] = "other";
      }
    }
    return entries;
  }

  std::string dir_;
};

}  // namespace headlesstest
