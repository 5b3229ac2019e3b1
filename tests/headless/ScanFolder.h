// SPDX-License-Identifier: GPL-3.0-or-later
// A fresh folder per test for the scan's files, and a picture of everything
// in it, so that a test can say that a refused run changed no byte.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "headless/RunScan.h"

namespace headlesstest {

/// Sets the value of `key` in a checkpoint's text; a text without that line
/// fails the test (the change it was to make would not be made).
inline void SetField(std::string& checkpoint, const std::string& key, const std::string& value) {
  const std::size_t at = checkpoint.find("\n" + key + " ");
  ASSERT_NE(at, std::string::npos) << key;
  const std::size_t begin = at + key.size() + 2;
  checkpoint.replace(begin, checkpoint.find('\n', begin) - begin, value);
}

/// Eight lower-case hexadecimal digits, as the checkpoint writes a CRC-32.
inline std::string Hex8(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
  return text;
}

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
