// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How much row text the lists of one window keep (Form::rowTextBudget).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

class ListBox;

/// The row text that the budgeted lists of one window keep together. Once
/// their rows hold more than the limit (in bytes of text), the oldest rows
/// go, oldest by filing order across all of the lists, as the row cap drops
/// them: through ListBox::removeItem(0), with its top-row and selection
/// rules. The newest row of each list always stays, so a limit of 0 keeps
/// exactly one row per list.
class RowTextBudget {
 public:
  /// 64 MB: at most about 640 rows of the longest kind (100,000 characters
  /// of residues), and every row of the default scans up to 10^18.
  static constexpr std::size_t kDefaultLimit = std::size_t{64} << 20;

  [[nodiscard]] std::size_t limit() const { return limit_; }
  /// Sets the limit and drops rows at once if they exceed it.
  void setLimit(std::size_t bytes);
  /// Bytes of row text the budgeted lists hold now.
  [[nodiscard]] std::size_t used() const { return used_; }

 private:
  friend class ListBox;
  void join(ListBox& list);
  void leave(ListBox& list);
  std::uint64_t nextSerial() { return ++serial_; }
  /// Drops the oldest rows while the lists hold more than the limit.
  void enforce();

  std::size_t limit_ = kDefaultLimit;
  std::size_t used_ = 0;
  std::uint64_t serial_ = 0;       ///< filing order of the budgeted rows
  std::vector<ListBox*> members_;  ///< the budgeted lists, in joining order
  bool enforcing_ = false;         ///< a drop is under way (no nested drops)
};

}  // namespace platform
