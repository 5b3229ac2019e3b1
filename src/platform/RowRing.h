// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The ring buffer that holds a list's rows (ListBox).

#include <cstddef>
#include <utility>
#include <vector>

namespace platform {

/// A list's rows: a ring buffer with O(1) append and O(1) removal at both
/// ends, which allocates only when it grows past the most rows it has held.
/// (A deque would allocate and free a block every few rows in a list that
/// keeps dropping its oldest row as it appends.)
template <class T>
class RowRing {
 public:
  [[nodiscard]] std::size_t size() const { return size_; }
  T& operator[](std::size_t i) { return items_[(head_ + i) & (items_.size() - 1)]; }
  const T& operator[](std::size_t i) const { return items_[(head_ + i) & (items_.size() - 1)]; }
  T& front() { return (*this)[0]; }
  void push_back(T item) {
    if (size_ == items_.size()) grow();
    items_[(head_ + size_) & (items_.size() - 1)] = std::move(item);
    ++size_;
  }
  void pop_front() {
    items_[head_] = T{};
    head_ = (head_ + 1) & (items_.size() - 1);
    --size_;
  }
  void pop_back() {
    (*this)[size_ - 1] = T{};
    --size_;
  }
  /// Removes item i; the items after it move up by one.
  void erase(std::size_t i) {
    for (; i + 1 < size_; ++i) (*this)[i] = std::move((*this)[i + 1]);
    pop_back();
  }
  void clear() {
    while (size_ > 0) pop_back();
    head_ = 0;
  }

 private:
  void grow() {
    std::vector<T> bigger(items_.empty() ? 16 : 2 * items_.size());
    for (std::size_t i = 0; i < size_; ++i) bigger[i] = std::move((*this)[i]);
    items_ = std::move(bigger);
    head_ = 0;
  }
  std::vector<T> items_;  ///< capacity: 0 or a power of two
  std::size_t head_ = 0;  ///< index of the first item
  std::size_t size_ = 0;
};

}  // namespace platform
