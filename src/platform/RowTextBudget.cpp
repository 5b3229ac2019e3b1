// SPDX-License-Identifier: GPL-3.0-or-later
// The row text budget of a window's lists (RowTextBudget.h).

#include "platform/RowTextBudget.h"

#include <vector>

#include "platform/Controls.h"

namespace platform {

void RowTextBudget::setLimit(std::size_t bytes) {
  limit_ = bytes;
  enforce();
}

void RowTextBudget::join(ListBox& list) {
  members_.push_back(&list);
  used_ += list.textBytes_;
  // Rows filed before the list joined count as the oldest.
  for (std::size_t i = 0; i < list.rows_.size(); ++i) list.rows_[i].serial = 0;
  enforce();
}

void RowTextBudget::leave(ListBox& list) {
  std::erase(members_, &list);
  used_ -= list.textBytes_;
}

void RowTextBudget::enforce() {
  if (enforcing_) return;  // an observer that files a row while one is dropped
  struct Guard {
    bool& flag;
    explicit Guard(bool& f) : flag(f) { flag = true; }
    ~Guard() { flag = false; }
  } guard(enforcing_);
  while (used_ > limit_) {
    // The oldest row that is not the newest of its list.
    ListBox* oldest = nullptr;
    for (ListBox* list : members_) {
      if (list->rows_.size() < 2) continue;
      if (oldest == nullptr || list->rows_.front().serial < oldest->rows_.front().serial) {
        oldest = list;
      }
    }
    if (oldest == nullptr) break;
    oldest->removeItem(0);
  }
}

}  // namespace platform
