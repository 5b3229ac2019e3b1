// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which rows the scan command writes (--lists) and in which form (--format).
// Rows of the lists left out are still counted, for the summary; an engine
// may skip building the text of a row that no one writes.

#include <array>
#include <bitset>
#include <cstddef>
#include <string_view>

namespace headless {

/// The names of the rows, as --lists takes them and as the rows are
/// labelled: the five lists, in the order of kListNames, then the verdict
/// of a single number.
inline constexpr std::array<std::string_view, 6> kRowListNames = {
    "primes", "composites", "ignored", "resistant", "pseudoprimes", "verdict"};
inline constexpr std::size_t kPrimeList = 0;
inline constexpr std::size_t kCompositeList = 1;
inline constexpr std::size_t kVerdictRows = 5;

/// The text of a single number's verdict row: "Prime" or "Composite".
constexpr std::string_view VerdictText(bool prime) { return prime ? "Prime" : "Composite"; }

/// One bit per name of kRowListNames: set when its rows are written.
using RowLists = std::bitset<kRowListNames.size()>;

/// Every list: what the command writes without --lists.
inline RowLists AllRowLists() { return RowLists().set(); }

/// How a row is written: "<list>\t<row>" (tsv), or one JSON object per line
/// (jsonl; see AppendRow).
enum class RowFormat { Tsv, Jsonl };

}  // namespace headless
