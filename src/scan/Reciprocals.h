// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Remainders of the scan's whole numbers by small divisors without a
// division instruction: each divisor carries its reciprocal, made once per
// run, and a remainder is two multiplications and a correction. The LogB
// sampling takes its residues so; the values are those of factors::ModOf
// for a whole, non-negative number. Their entries in the residue text come
// from a table of the same run (ResidueCells).

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace scan {

/// A divisor 2 <= k < 2^32 with its reciprocal.
class Reciprocal {
 public:
  explicit Reciprocal(std::uint64_t k)
      : k_(k), inverse_(~std::uint64_t{0} / k), r64_((~std::uint64_t{0} % k + 1) % k) {}

  [[nodiscard]] std::uint64_t divisor() const { return k_; }

  /// n mod k. The quotient estimate floor(n * inverse / 2^64) is at most one
  /// too small (inverse * k > 2^64 - 1 - k), so one subtraction corrects it.
  [[nodiscard]] std::uint64_t mod(std::uint64_t n) const {
    const auto q = static_cast<std::uint64_t>((static_cast<unsigned __int128>(n) * inverse_) >> 64);
    const std::uint64_t r = n - q * k_;
    return r >= k_ ? r - k_ : r;
  }
  /// n mod k for n < 2^96 (a Number's coefficient): the high word's
  /// remainder times 2^64 mod k, plus the low word's, stays below 2^64.
  [[nodiscard]] std::uint64_t mod(unsigned __int128 n) const {
    const auto high = static_cast<std::uint64_t>(n >> 64);
    const auto low = static_cast<std::uint64_t>(n);
    if (high == 0) return mod(low);
    return mod(mod(high) * r64_ + mod(low));
  }

 private:
  std::uint64_t k_;
  std::uint64_t inverse_;  ///< floor((2^64 - 1) / k)
  std::uint64_t r64_;      ///< 2^64 mod k
};

/// The reciprocals of the odd divisors 3, 5, 7, ... up to the largest that
/// the run's LogB bounds have asked for (at most kLast), made as they are
/// first needed.
class OddReciprocals {
 public:
  /// The last divisor that gets a reciprocal; larger ones go to ModOf.
  static constexpr std::uint64_t kLast = 65535;

  /// Makes the reciprocals of the odd divisors up to min(bound, kLast).
  void reach(double bound) {
    const double last = bound < static_cast<double>(kLast) ? bound : static_cast<double>(kLast);
    for (std::uint64_t k = 3 + 2 * table_.size(); static_cast<double>(k) <= last; k += 2) {
      table_.emplace_back(k);
    }
  }
  /// How many divisors have a reciprocal: those of 3 .. 2 * size() + 1.
  [[nodiscard]] std::size_t size() const { return table_.size(); }
  /// The reciprocal of the divisor 2 * i + 3.
  [[nodiscard]] const Reciprocal& operator[](std::size_t i) const { return table_[i]; }

 private:
  std::vector<Reciprocal> table_;
};

/// The residue text's entry of each whole residue below the table's size:
/// three blanks and the digits, in cells of eight bytes (the largest
/// residue a reciprocal gives, 65534, has five digits), so that an entry is
/// one copy. Grown with the run's reciprocals.
class ResidueCells {
 public:
  struct Cell {
    std::array<char, 8> text;  ///< "   " and the digits, then unused bytes
    std::uint8_t size;         ///< the bytes of the entry
  };

  /// Makes the cells of the residues 0 .. count - 1 (count at most 65536).
  void reach(std::size_t count) {
    for (std::size_t v = cells_.size(); v < count; ++v) {
      Cell cell{};
      cell.text.fill(' ');
      const char* end = std::to_chars(cell.text.data() + 3, cell.text.data() + 8, v).ptr;
      cell.size = static_cast<std::uint8_t>(end - cell.text.data());
      cells_.push_back(cell);
    }
  }
  [[nodiscard]] std::size_t size() const { return cells_.size(); }
  [[nodiscard]] const Cell& operator[](std::size_t residue) const { return cells_[residue]; }

 private:
  std::vector<Cell> cells_;
};

}  // namespace scan
