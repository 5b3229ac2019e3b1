// SPDX-License-Identifier: GPL-3.0-or-later
// A block scan that writes its rows at a carried end, over old bytes of a
// reused buffer, must leave the rows of a plain scan before that end: when
// it stops at the byte limit, at a block's end, around a number handed to
// the per-number engine (which appends at the buffer's size, so it must
// find the buffer cut back to the rows) and when that engine ends the scan.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "batch/BatchScan.h"
#include "platform/Number.h"

namespace {

using batch::u128;
using platform::Number;

/// Marks each handed-over number with a line of its own, appended as the
/// per-number engine appends its rows; stops the scan at `stopAt` (0: never).
struct MarkHandedOver final : batch::PerNumber {
  std::string* rows = nullptr;
  u128 stopAt = 0;
  bool cutBack = true;  ///< every hand-over found the rows ending at a row
  bool scanOne(const Number& n) override {
    if (!rows->empty() && rows->back() != '\n') cutBack = false;
    rows->append("handed\t" + n.toText() + "\n");
    return n.coefficient() != stopAt;
  }
};

struct Result {
  std::string rows;
  Number next;
  bool ended = false;  ///< the per-number engine ended the scan
  bool cutBack = true;
};

Number N(u128 value) { return Number::FromParts(false, value, 0); }

/// Scans first .. last; with `old` bytes of an earlier use in the buffer
/// when `carry`, the end carried beside it.
Result Scan(const batch::BatchEngine& engine, u128 first, u128 last, std::size_t byteLimit,
            u128 stopAt, bool carry, std::size_t old) {
  Result out;
  std::string buffer = carry ? std::string(old, 'x') : std::string();
  std::size_t end = 0;
  MarkHandedOver handOver;
  handOver.rows = &buffer;
  handOver.stopAt = stopAt;
  batch::RowTally tally;
  auto scan = engine.scan(N(first), N(last));
  while (!scan->done()) {
    if (!scan->scanBlock(&buffer, tally, handOver, byteLimit, carry ? &end : nullptr)) {
      out.ended = true;
      break;
    }
    if (carry) {
      EXPECT_GE(buffer.size(), end);
    }
  }
  if (carry) buffer.resize(end);
  out.rows = std::move(buffer);
  out.next = scan->next();
  out.cutBack = handOver.cutBack;
  return out;
}

TEST(CarriedEnd, RowsWrittenOverOldBytesAreThoseOfAPlainScan) {
  const u128 e11 = 100000000000ULL;
  struct Case {
    const char* name;
    bool root;
    u128 first, last;
    std::size_t byteLimit;
    u128 stopAt;      ///< the handed-over number that ends the scan (0: none)
    std::size_t old;  ///< bytes of the buffer's earlier use
    batch::RowForm rows = {};
  };
  const Case cases[] = {
      // 29341 is handed over: a pseudoprime to the bases its logarithm
      // residues divide by.
      {"pseudoprimes handed over, small pieces, an empty buffer", false, 1, 60000, 4096, 0, 0},
      {"pseudoprimes handed over, old bytes beyond every row", false, 1, 60000, 4096, 0, 8 << 20},
      {"old bytes ending inside the rows", false, 1, 60000, 1 << 20, 0, 100001},
      {"the per-number engine ends the scan", false, 1, 60000, 4096, 29341, 8 << 20},
      {"with Root, whose residues are appended", true, 1, 20000, 4096, 0, 1 << 20},
      {"near 10^11, across a block's end", false, e11 - 1000, e11 + (1 << 17) + 5000, 1 << 20, 0,
       3 << 20},
      {"JSON lines with Root, pseudoprimes handed over", true, 1040000, 1200000, 4096, 0, 1 << 20,
       {true, true, true}},
      {"primes alone, with Root", true, 1040000, 1200000, 4096, 0, 1 << 20, {true, false, false}},
      {"composites alone as JSON lines, the scan ended", false, 1, 60000, 4096, 29341, 8 << 20,
       {false, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    batch::ScanSettings settings;
    settings.root = c.root;
    const auto engine = batch::BatchEngine::Make(settings, c.rows);
    ASSERT_NE(engine, nullptr);
    const Result plain = Scan(*engine, c.first, c.last, c.byteLimit, c.stopAt, false, 0);
    const Result carried = Scan(*engine, c.first, c.last, c.byteLimit, c.stopAt, true, c.old);
    ASSERT_FALSE(plain.rows.empty());
    EXPECT_EQ(carried.rows, plain.rows);
    EXPECT_EQ(carried.ended, plain.ended);
    EXPECT_EQ(carried.ended, c.stopAt != 0);
    EXPECT_EQ(carried.next, plain.next);
    EXPECT_TRUE(carried.cutBack);
  }
}

}  // namespace
