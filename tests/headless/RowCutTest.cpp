// SPDX-License-Identifier: GPL-3.0-or-later
// A stop while a slow reader holds the output up: the writer cuts it at a
// number boundary, and what the reader got is exactly the rows of the
// numbers before the cut, which the cut's counts count. A boundary it cannot
// be sure of (rows that do not add up to the marks, a line that names no
// list) is never cut at: everything is written.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "headless/RowWriter.h"

namespace {

using headless::RowCounts;
using headless::RowMark;
using platform::Number;

/// Rows of the numbers 1 .. last: a pseudoprimes row for every fifth, then
/// the row that ends the number (primes for every third, else composites).
struct Rows {
  std::string text;
  RowCounts counts;
};
Rows RowsUpTo(int last, const char* endingList = nullptr) {
  Rows rows;
  for (int n = 1; n <= last; ++n) {
    const std::string number = std::to_string(n);
    if (n % 5 == 0) {
      rows.text += "pseudoprimes\t" + number + ": 3 x 7\n";
      ++rows.counts.rows[4];
    }
    const bool prime = n % 3 == 0;
    rows.text += std::string(endingList ? endingList : prime ? "primes" : "composites") + "\t" +
                 number + "   :   1;   2;   3;\n";
    ++rows.counts.rows[prime ? 0 : 1];
    if (n >= 2) ++rows.counts.tested;
  }
  return rows;
}

/// A pipe whose reader takes 512 bytes every 20 ms (25 kB/s), with a pipe
/// buffer of 4 kB so that its pace shows at once.
class SlowReader {
 public:
  SlowReader() {
    EXPECT_EQ(pipe(ends_), 0);
    fcntl(ends_[1], F_SETPIPE_SZ, 4096);
    thread_ = std::thread([this] {
      char block[512];
      ssize_t n;
      while ((n = read(ends_[0], block, sizeof block)) > 0) {
        got_.append(block, static_cast<std::size_t>(n));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  [[nodiscard]] int writeEnd() const { return ends_[1]; }
  /// Closes the writing end and returns everything read.
  std::string finish() {
    close(ends_[1]);
    thread_.join();
    close(ends_[0]);
    return got_;
  }

 private:
  int ends_[2] = {-1, -1};
  std::string got_;
  std::thread thread_;
};

TEST(RowCut, AStopCutsASlowOutputAtANumberBoundary) {
  struct Case {
    const char* name;
    int numbers;
    int markNextOffBy;       ///< the end mark's next, off by this much
    const char* endingList;  ///< a list name in place of primes/composites
    bool cuts;
  };
  const Case cases[] = {
      {"rows that add up to the marks", 6000, 0, nullptr, true},
      {"a mark one number off", 600, 1, nullptr, false},
      {"a line that names no list", 600, 0, "{\"list\":\"composites\"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SlowReader reader;

    const Rows rows = RowsUpTo(c.numbers, c.endingList);
    std::chrono::steady_clock::duration took{};
    std::optional<RowMark> cut;
    {
      headless::RowWriter out(reader.writeEnd());
      out.stopRequested = [] { return true; };
      out.startAt(RowMark{0, Number(1), {}});
      out.markFinished = [&] {
        return RowMark{rows.text.size(), Number(c.numbers + 1 + c.markNextOffBy), rows.counts};
      };
      out.finishedRows(rows.text);
      const auto began = std::chrono::steady_clock::now();
      out.flushAll();
      took = std::chrono::steady_clock::now() - began;
      cut = out.cut();
    }
    const std::string got = reader.finish();

    ASSERT_EQ(cut.has_value(), c.cuts);
    if (!c.cuts) {
      EXPECT_EQ(got, rows.text);
      continue;
    }
    EXPECT_LT(took, std::chrono::seconds(2));
    const int last = std::stoi(cut->next.toText()) - 1;
    ASSERT_GT(last, 0);
    ASSERT_LT(last, c.numbers);
    const Rows before = RowsUpTo(last);
    EXPECT_EQ(got, before.text);
    EXPECT_EQ(cut->length, before.text.size());
    EXPECT_EQ(cut->counts.rows, before.counts.rows);
    EXPECT_EQ(cut->counts.tested, before.counts.tested);
  }
}

// Rows handed over in pieces, a large one written from the engine's own
// buffer: without a stop every byte goes out in order; with one, the cut
// falls at a number boundary inside the large piece, with its counts.
TEST(RowCut, APieceWrittenFromItsOwnBufferIsCutAtANumberBoundary) {
  const Rows head = RowsUpTo(10);
  const Rows all = RowsUpTo(8000);
  const std::string_view rest = std::string_view(all.text).substr(head.text.size());
  ASSERT_GE(rest.size(), headless::kDirectBytes);
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "a stop" : "no stop");
    SlowReader reader;
    std::optional<RowMark> cut;
    {
      headless::RowWriter out(reader.writeEnd());
      out.stopRequested = [stop] { return stop; };
      out.startAt(RowMark{0, Number(1), {}});
      // What the sink says before the large piece: the boundary after 10.
      out.markFinished = [&] { return RowMark{head.text.size(), Number(11), head.counts}; };
      out.finishedRows(head.text, RowMark{head.text.size(), Number(11), head.counts});
      out.finishedRows(rest, RowMark{all.text.size(), Number(8001), all.counts});
      out.flushAll();
      cut = out.cut();
      if (!stop) {
        EXPECT_EQ(out.length(), all.text.size());
      }
    }
    const std::string got = reader.finish();
    ASSERT_EQ(cut.has_value(), stop);
    if (!stop) {
      EXPECT_EQ(got, all.text);
      continue;
    }
    const int last = std::stoi(cut->next.toText()) - 1;
    ASSERT_GT(last, 10);
    ASSERT_LT(last, 8000);
    const Rows before = RowsUpTo(last);
    EXPECT_EQ(got, before.text);
    EXPECT_EQ(cut->length, before.text.size());
    EXPECT_EQ(cut->counts.rows, before.counts.rows);
    EXPECT_EQ(cut->counts.tested, before.counts.tested);
  }
}

// A single number's verdict row comes before its row and belongs to its
// number: a stop while the number's long row is going out writes both, and
// never the verdict alone.
TEST(RowCut, AVerdictStaysWithItsNumber) {
  SlowReader reader;
  const std::string rows = "verdict\tPrime\nprimes\t7   :" + std::string(20000, '1') + "\n";
  RowCounts counts;
  counts.rows[0] = 1;
  counts.tested = 1;
  {
    headless::RowWriter out(reader.writeEnd());
    out.stopRequested = [] { return true; };
    out.startAt(RowMark{0, Number(7), {}});
    out.markFinished = [&] { return RowMark{rows.size(), Number(8), counts}; };
    out.finishedRows(rows);
    out.flushAll();
    if (out.cut()) {
      EXPECT_EQ(out.cut()->length, rows.size());
    }
  }
  const std::string got = reader.finish();
  EXPECT_EQ(got, rows);
}

}  // namespace
