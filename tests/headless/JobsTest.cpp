// SPDX-License-Identifier: GPL-3.0-or-later
// The parallel scan against one window scanning the same numbers: chunks as
// small as a few numbers, the pseudoprime counter reaching its limit, an
// interrupt and a failed output.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <chrono>

#include "headless/Jobs.h"
#include "platform/Number.h"
#include "scan/RunEnd.h"
#include "support/FakePlatform.h"
#include "ui/Form1.h"
#include "window/Behaviour.h"

namespace {

using headless::EndKind;
using platform::Number;

/// What one window writes for the numbers first .. last of a range.
struct Reference {
  std::string rows;
  scan::RunEnd end;
};

Reference OneWindow(const std::function<void(ui::Form1&)>& prepare, const Number& first,
                    const Number& last, std::int32_t pseudoCount = 0) {
  testsupport::FakePlatform fake;
  ui::Form1 form(fake);
  const window::Behaviour behaviour(form);
  prepare(form);
  form.state.fromN = first;
  form.state.toN = last;
  form.state.pseudoCount = pseudoCount;
  Reference reference;
  platform::ListBox* lists[] = {&form.lsPrimes, &form.lsComp, &form.lsMissed, &form.lsResistant,
                                &form.lsPseudo};
  for (std::size_t i = 0; i < 5; ++i) {
    platform::ListBox* list = lists[i];
    list->observer = [&reference, list, i](platform::Change change) {
      if (change != platform::Change::RowAppended) return;
      reference.rows += std::string(headless::kListNames[i]) + "\t" +
                        list->list(list->listCount() - 1) + "\n";
    };
  }
  form.Command1.click();
  reference.end = behaviour.lastRunEnd().value_or(scan::RunEnd{});
  return reference;
}

/// Collects what the engine writes; can fail or stop on request.
class Collect : public headless::RowSink {
 public:
  bool write(std::string_view rows) override {
    if (failAfter >= 0 && writes++ >= failAfter) return false;
    text.append(rows);
    return true;
  }
  bool keepGoing() override { return !(stopAfterBytes > 0 && text.size() >= stopAfterBytes); }
  void reached(const Number& next, const headless::RowCounts&) override {
    lastReached = next;
    bytesAtReached = text.size();
  }
  std::string text;
  Number lastReached;          ///< the last boundary reported
  std::size_t bytesAtReached = 0;  ///< bytes written when it was reported
  int failAfter = -1;
  int writes = 0;
  std::size_t stopAfterBytes = 0;
};

/// Mode First lets base-2 pseudoprimes through to LogB, which reports them;
/// certification adds resistant rows.
void FirstAndCertify(ui::Form1& form) {
  form.txStart.setText("300");
  form.txEnd.setText("30000");
  form.cbCorvanic.setListIndex(2);
  form.ckCertify.setChecked(true);
}

/// The numbers 300 .. 30000 of FirstAndCertify on `jobs` workers.
headless::JobsPlan Plan(int jobs, std::uint64_t chunk) {
  headless::JobsPlan plan;
  plan.prepare = FirstAndCertify;
  plan.first = 300;
  plan.last = 30000;
  plan.jobs = jobs;
  plan.chunkNumbers = chunk;
  return plan;
}

TEST(Jobs, TinyChunksGiveTheRowsOfOneWindow) {
  const Reference one = OneWindow(FirstAndCertify, 300, 30000);
  ASSERT_EQ(one.end.kind, scan::RunEndKind::Completed);
  // Many more workers than cores, on chunks of two numbers, drive every
  // hand-over between the workers and the writer.
  struct Split {
    int jobs;
    std::uint64_t chunk;
  };
  for (const Split split : {Split{4, 1}, Split{4, 3}, Split{4, 1000}, Split{64, 2}}) {
    SCOPED_TRACE(testing::Message() << split.jobs << " workers, chunks of " << split.chunk);
    Collect sink;
    const headless::Outcome end = headless::RunJobs(Plan(split.jobs, split.chunk), sink);
    EXPECT_EQ(end.kind, EndKind::Completed);
    EXPECT_TRUE(sink.text == one.rows);
    EXPECT_EQ(end.counts.tested, 29701u);
  }
}

// The 2^31st pseudoprime report overflows the counter and ends the run,
// after its report row, as in one window whose counter stood as high.
TEST(Jobs, PseudoprimeCounterEndsTheRunWhereOneWindowDoes) {
  const std::int32_t before = INT32_MAX - 2;
  const Reference one = OneWindow(FirstAndCertify, 300, 30000, before);
  ASSERT_EQ(one.end.kind, scan::RunEndKind::Failed);
  headless::JobsPlan plan = Plan(4, 50);
  plan.pseudoCountBefore = before;
  Collect sink;
  const headless::Outcome end = headless::RunJobs(plan, sink);
  EXPECT_EQ(end.kind, EndKind::Failed);
  EXPECT_EQ(end.error, one.end.message);
  EXPECT_TRUE(sink.text == one.rows);
  EXPECT_EQ(end.counts.rows[headless::kPseudoList], 3u);
  // The last boundary is the failing number's start (where a checkpoint
  // would resume): what follows it is that number's report row alone.
  const std::string failing = sink.text.substr(sink.bytesAtReached);
  EXPECT_EQ(failing.rfind("pseudoprimes\t" + sink.lastReached.toText() + ":", 0), 0u) << failing;
  EXPECT_EQ(failing.find('\n'), failing.size() - 1) << failing;
}

// Stopped after some rows: what was written ends at a number, the numbers
// from the resume point on give exactly the rest, and every number before
// it was counted as tested. Chunks of 10000 numbers hand on their rows
// every 32 KB, between two of their numbers, so the stop falls inside one.
TEST(Jobs, InterruptLeavesAResumePointAtANumber) {
  const Reference one = OneWindow(FirstAndCertify, 300, 30000);
  for (const std::uint64_t chunk : {700, 10000}) {
    SCOPED_TRACE(testing::Message() << "chunks of " << chunk);
    Collect sink;
    sink.stopAfterBytes = one.rows.size() / 3;
    const headless::Outcome end = headless::RunJobs(Plan(3, chunk), sink);
    ASSERT_EQ(end.kind, EndKind::Interrupted);
    ASSERT_GT(*end.resumeFrom, Number(300));
    ASSERT_LE(*end.resumeFrom, Number(30000));
    const Reference rest = OneWindow(FirstAndCertify, *end.resumeFrom, 30000);
    EXPECT_TRUE(sink.text + rest.rows == one.rows);
    EXPECT_EQ(end.counts.tested, std::stoull(end.resumeFrom->toText()) - 300);
  }
}

// A writer far slower than the workers: the rows waiting ahead of it stay
// within the budget, although the scan writes many times as much.
TEST(Jobs, RowsAheadOfASlowWriterStayBounded) {
  class Slow : public headless::RowSink {
   public:
    bool write(std::string_view rows) override {
      bytes += rows.size();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      return true;
    }
    std::size_t bytes = 0;
  };
  headless::JobsPlan plan;
  // Primes near 10^6 get rows of some 850 residues (LogB times 200).
  plan.prepare = [](ui::Form1& form) {
    form.txStart.setText("1000000");
    form.txEnd.setText("1300000");
    form.txLogx.setText("*200");
  };
  plan.first = 1000000;
  plan.last = 1300000;
  plan.jobs = 4;
  plan.chunkNumbers = 20000;  // some 6 MB of rows each: beyond what a chunk may hold
  Slow sink;
  std::size_t peakBuffered = 0;
  const headless::Outcome end = headless::RunJobs(plan, sink, &peakBuffered);
  ASSERT_EQ(end.kind, EndKind::Completed);
  const std::size_t budget = 4 * 4 * (headless::kChunkBufferBytes + 256 * 1024);
  EXPECT_GT(sink.bytes, 3 * budget);
  EXPECT_LE(peakBuffered, budget) << sink.bytes;
}

TEST(Jobs, FailedOutputStopsEveryWorker) {
  Collect sink;
  sink.failAfter = 2;
  const headless::Outcome end = headless::RunJobs(Plan(4, 100), sink);
  EXPECT_EQ(end.kind, EndKind::WriteFailed);
  EXPECT_EQ(end.status(), headless::kExitRunError);
  EXPECT_STREQ(end.reason(), "error");
}

}  // namespace
