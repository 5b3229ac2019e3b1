// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fresh window on a fake platform for every scan test (FreshWindowTest), with helpers to set
// a range, press Test and read the lists.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/FreshWindow.h"

namespace scantest {

class ScanFixture : public testsupport::FreshWindowTest {
 protected:
  /// Puts the range into the fields and presses Test.
  void Scan(const std::string& start, const std::string& end) {
    form.txStart.setText(start);
    form.txEnd.setText(end);
    form.Command1.click();
  }

  static std::vector<std::string> Rows(const platform::ListBox& list) {
    std::vector<std::string> rows;
    for (int i = 0; i < list.listCount(); ++i) rows.push_back(list.list(i));
    return rows;
  }

  /// The numbers (text before the separator) of a list's rows.
  static std::vector<std::string> Numbers(const platform::ListBox& list) {
    std::vector<std::string> numbers;
    for (const std::string& row : Rows(list)) numbers.push_back(row.substr(0, row.find(' ')));
    return numbers;
  }

  /// Only the filter and the Fermat test; no sampling.
  void SamplingOff() {
    form.ckLog.setChecked(false);
    form.ckCube.setChecked(false);
  }
};

}  // namespace scantest
