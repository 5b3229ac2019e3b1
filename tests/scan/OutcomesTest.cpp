// SPDX-License-Identifier: GPL-3.0-or-later
// How numbers are filed: certification (ignored primes, resistant
// pseudoprimes), single-number verdicts, the scrolling tallies, the row caps,
// the pseudoprime report and the limit on a row's residue text.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/NumberText.h"
#include "scan/ScanFixture.h"
#include "scan/ScanRun.h"
#include "window/Behaviour.h"

namespace scantest {
namespace {

class OutcomesTest : public ScanFixture {
 protected:
  /// Root sampling with the window 1 - 1 rejects every number above 23
  /// (n mod 1 = 0), primes included.
  static void RejectEverything(ui::Form1& f) {
    f.ckLog.setChecked(false);
    f.ckCube.setChecked(true);
    f.txExp.setText("100");
    f.txCubeRoot.setText("1-1");
  }
  void RejectEverything() { RejectEverything(form); }
};

TEST_F(OutcomesTest, CertificationFindsIgnoredPrimes) {
  RejectEverything();
  form.ckCertify.setChecked(true);
  Scan("29", "31");
  EXPECT_EQ(Rows(form.lsMissed), (std::vector<std::string>{"29", "31"}));
  EXPECT_FALSE(form.lsMissed.selected(0));
  EXPECT_TRUE(form.lsMissed.selected(1));
  EXPECT_EQ(form.lbMissedCnt.caption(), " 2");
  EXPECT_EQ(form.stMissed.caption(), "Ignored: 2");
  // Every number is also filed as composite; 30 is filtered out.
  EXPECT_EQ(Rows(form.lsComp),
            (std::vector<std::string>{"29   :   5;   0", "30   :   0", "31   :   1;   0"}));
  EXPECT_EQ(form.lsPrimes.listCount(), 0);
  EXPECT_EQ(form.state.primeCount, 0u);
  EXPECT_EQ(form.lsPseudo.listCount(), 2);

  // Without certification nothing goes to lsMissed.
  form.ckCertify.setChecked(false);
  form.lsMissed.clear();
  form.Command1.click();
  EXPECT_EQ(form.lsMissed.listCount(), 0);
}

TEST_F(OutcomesTest, CertificationFindsResistantPseudoprimes) {
  form.cbCorvanic.setListIndex(2);  // "First": 341 passes base 2
  SamplingOff();
  form.ckCertify.setChecked(true);
  Scan("341", "342");
  EXPECT_EQ(Rows(form.lsResistant), (std::vector<std::string>{"341   :   5;"}));
  EXPECT_TRUE(form.lsResistant.selected(0));
  EXPECT_EQ(form.lbResistCnt.caption(), " 1");
  EXPECT_EQ(form.stResistant.caption(), "Resistant: 1");
  EXPECT_EQ(Rows(form.lsComp), (std::vector<std::string>{"341   :   5;", "342   :   0"}));
  EXPECT_EQ(form.lsMissed.listCount(), 0);
  EXPECT_EQ(form.state.primeCount, 0u);
}

// A stop request cuts the trial division short; its "true" is no proof.
TEST_F(OutcomesTest, InterruptedCertification) {
  struct Case {
    const char* name;
    bool rejectEverything;
    const char* number;
    bool filedAsPrime;
  };
  const std::vector<Case> cases = {
      // Rejected by the pipeline: an unfinished certification files it as composite.
      {"rejection path", true, "29", false},
      // Accepted by the pipeline: it keeps its verdict.
      {"acceptance path", false, "1000003", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::FreshWindow fresh;
    testsupport::FakePlatform& fake = fresh.platform;
    ui::Form1& f = fresh.form;
    if (c.rejectEverything) {
      RejectEverything(f);
    } else {
      f.ckLog.setChecked(false);
    }
    f.txStart.setText(c.number);
    f.txEnd.setText("1000010");
    f.ckCertify.setChecked(true);
    bool paused = false;
    fake.onEveryYield = [&] {
      if (!paused && f.state.curN.toText() == c.number) {
        paused = true;
        f.Command2.click();
      }
    };
    f.Command1.click();
    ASSERT_TRUE(paused);
    EXPECT_EQ(f.lsMissed.listCount(), 0);
    EXPECT_EQ(f.lsResistant.listCount(), 0);
    EXPECT_EQ(f.lsPrimes.listCount(), c.filedAsPrime ? 1 : 0);
    EXPECT_EQ(f.lsComp.listCount(), c.filedAsPrime ? 0 : 1);
    EXPECT_EQ(f.state.resumeN, platform::Number(std::stoi(c.number) + 1));
  }
}

TEST_F(OutcomesTest, SingleNumberVerdicts) {
  struct Case {
    const char* number;
    std::function<void(ui::Form1&)> setup;
    const char* verdict;
    const char* primesRow;
    const char* compRow;
  };
  const std::vector<Case> cases = {
      {"97", nullptr, "Prime", "97   :   1;   1   2   6", nullptr},
      // 341 passes in "First" and is not certified although ckCertify is on.
      {"341",
       [](ui::Form1& f) {
         f.cbCorvanic.setListIndex(2);
         f.ckLog.setChecked(false);
       },
       "Prime", "341   :   5;", nullptr},
      {"25", nullptr, "Composite", nullptr, "25   :   1;"},
      {"1", nullptr, "before", nullptr, "1   :   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    testsupport::FreshWindow fresh;
    ui::Form1& f = fresh.form;
    if (c.setup) c.setup(f);
    f.txStart.setText(c.number);
    f.txEnd.setText("");
    f.ckCertify.setChecked(true);
    f.lbPrimeCnt.setCaption("before");
    f.Command1.click();
    EXPECT_EQ(f.lbPrimeCnt.caption(), c.verdict);
    EXPECT_EQ(Rows(f.lsPrimes), c.primesRow ? std::vector<std::string>{c.primesRow}
                                             : std::vector<std::string>{});
    EXPECT_EQ(Rows(f.lsComp), c.compRow ? std::vector<std::string>{c.compRow}
                                         : std::vector<std::string>{});
    EXPECT_EQ(f.lsResistant.listCount() + f.lsMissed.listCount(), 0);
    EXPECT_EQ(f.state.primeCount, 0u);
  }
}

TEST_F(OutcomesTest, PrimeCountLabel) {
  SamplingOff();
  Scan("2", "13");
  EXPECT_EQ(form.lbPrimeCnt.caption(), "6 Primes");
  EXPECT_EQ(form.state.primeCount, 6u);
}

// Every 5th prime row and every 20th composite row of a run scroll the list.
TEST_F(OutcomesTest, TalliesScrollTheLists) {
  SamplingOff();
  Scan("1", "45");
  // Primes 2 .. 43: 14 rows, the 10th scrolled. Composites: 31 rows, the 20th scrolled.
  EXPECT_EQ(form.lsPrimes.listCount(), 14);
  EXPECT_EQ(form.lsPrimes.topIndex(), 9);
  EXPECT_EQ(form.lsComp.listCount(), 31);
  EXPECT_EQ(form.lsComp.topIndex(), 19);
  EXPECT_EQ(form.lsPrimes.selCount() + form.lsComp.selCount(), 0);

  // After a pause the tallies start again from zero: the resumed run's 5th
  // prime is the list's 15th row overall only if counted afresh.
  form.Command2.click();  // clear
  bool paused = false;
  platform.onEveryYield = [&] {
    if (!paused && form.state.curN == 5) {
      paused = true;
      form.Command2.click();
    }
  };
  Scan("1", "30");  // first part: primes 2, 3, 5
  platform.onEveryYield = nullptr;
  form.lsPrimes.setTopIndex(0);
  form.Command1.click();  // 7, 11, 13, 17, 19 are its 5th: row 7 of the list
  EXPECT_EQ(form.lsPrimes.listCount(), 10);
  EXPECT_EQ(form.lsPrimes.topIndex(), 7);
}

// lsComp and lsPrimes drop their oldest row before a row is added above the cap.
TEST_F(OutcomesTest, ListCaps) {
  RejectEverything();
  form.txStart.setText("29");
  form.txEnd.setText("29");
  for (int i = 0; i <= scan::kListCap; ++i) form.lsComp.addItem("old " + std::to_string(i));
  form.Command1.click();  // 29 alone: rejected by Root
  EXPECT_EQ(form.lsComp.listCount(), scan::kListCap + 1);
  EXPECT_EQ(form.lsComp.list(0), "old 1");
  EXPECT_EQ(form.lsComp.list(scan::kListCap), "29   :   5;   0");

  form.ckCube.setChecked(false);
  for (int i = 0; i <= scan::kListCap; ++i) form.lsPrimes.addItem("old " + std::to_string(i));
  form.Command1.click();  // now accepted
  EXPECT_EQ(form.lsPrimes.listCount(), scan::kListCap + 1);
  EXPECT_EQ(form.lsPrimes.list(0), "old 1");
  EXPECT_EQ(form.lsPrimes.list(scan::kListCap), "29   :   5;");
}

TEST_F(OutcomesTest, IgnoredListIsTrimmedAfterItsRowIsAdded) {
  RejectEverything();
  form.txStart.setText("29");
  form.txEnd.setText("31");
  form.ckCertify.setChecked(true);
  for (int i = 0; i < scan::kListCap; ++i) form.lsMissed.addItem("old " + std::to_string(i));
  form.Command1.click();
  EXPECT_EQ(form.lsMissed.listCount(), scan::kListCap);
  EXPECT_EQ(form.lsMissed.list(0), "old 2");
  EXPECT_EQ(form.lsMissed.list(scan::kListCap - 1), "31");
  EXPECT_EQ(form.stMissed.caption(), "Ignored: 2");
}

// The report goes below the rows already there, and the list scrolls to it:
// the newest row becomes the top row, selected and deselected again.
TEST_F(OutcomesTest, PseudoprimeReportAndCount) {
  form.cbCorvanic.setListIndex(2);
  form.txStart.setText("561");
  form.txEnd.setText("");
  for (const char* row : {"earlier 1", "earlier 2", "earlier 3"}) form.lsPseudo.addItem(row);
  form.state.pseudoCount = 7;  // a fresh run shows "0" but continues the count
  form.Command1.click();
  ASSERT_EQ(form.lsPseudo.listCount(), 4);
  EXPECT_EQ(form.lsPseudo.list(3).rfind("561: B6=3; Prime Factors: 3 * 11 * 17", 0), 0u)
      << form.lsPseudo.list(3);
  EXPECT_EQ(form.lsPseudo.topIndex(), 3);
  EXPECT_EQ(form.lsPseudo.selCount(), 0);
  EXPECT_EQ(form.state.pseudoCount, 8);
  EXPECT_EQ(form.lbPseudos.caption(), " 8");
  EXPECT_EQ(Rows(form.lsComp), (std::vector<std::string>{"561   :   3;   0"}));
}

// pseudoCount is a 32-bit count: the pseudoprime that would carry it past
// 2^31 - 1 ends the run with the overflow message. Its report line is
// already in the list; the number itself is not filed.
TEST_F(OutcomesTest, PseudoprimeCountOverflowEndsTheRun) {
  struct Case {
    const char* name;
    std::int32_t before;
    bool overflows;
  };
  const Case cases[] = {
      {"to the largest count", std::numeric_limits<std::int32_t>::max() - 1, false},
      {"past the largest count", std::numeric_limits<std::int32_t>::max(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::FreshWindow fresh;
    ui::Form1& f = fresh.form;
    f.cbCorvanic.setListIndex(2);
    f.txStart.setText("561");
    f.txEnd.setText("");
    f.state.pseudoCount = c.before;
    f.Command1.click();
    EXPECT_EQ(f.lsPseudo.listCount(), 1);
    ASSERT_TRUE(fresh.behaviour.lastRunEnd().has_value());
    const scan::RunEnd& end = *fresh.behaviour.lastRunEnd();
    if (c.overflows) {
      EXPECT_EQ(end.kind, scan::RunEndKind::Failed);
      EXPECT_EQ(end.errorKind, platform::ErrorKind::Overflow);
      EXPECT_EQ(f.txErr.text(), "Error:\r\nNumber or range exceeds bounds of program.");
      EXPECT_EQ(f.state.pseudoCount, c.before);
      EXPECT_EQ(f.lbPseudos.caption(), "0");
      EXPECT_EQ(f.lsComp.listCount(), 0);
    } else {
      EXPECT_EQ(end.kind, scan::RunEndKind::Completed);
      EXPECT_EQ(f.state.pseudoCount, std::numeric_limits<std::int32_t>::max());
      EXPECT_EQ(f.lbPseudos.caption(), " 2147483647");
      EXPECT_EQ(f.lsComp.listCount(), 1);
    }
  }
}

// A multiplier that makes tens of thousands of residues: each is computed
// and tested, but the row stores at most kMaxResidueText characters of them
// and says how many it left out.
TEST_F(OutcomesTest, LongResidueTextIsCappedWithANote) {
  form.txLogx.setText("*5000");
  Scan("1000003", "");
  ASSERT_EQ(form.lsPrimes.listCount(), 1);
  const std::string& row = form.lsPrimes.list(0);
  EXPECT_EQ(row.rfind("1000003   :   1;   1   3   4", 0), 0u);
  const std::string head = "1000003   :   ";
  const std::size_t note = row.rfind("   ... (");
  ASSERT_NE(note, std::string::npos);
  EXPECT_LE(note - head.size(), scan::kMaxResidueText);
  EXPECT_GT(note - head.size(), scan::kMaxResidueText - 30);
  EXPECT_EQ(row.substr(row.size() - 15), " more residues)");
  // Stored plus omitted is every odd k from 3 to the bound 42920 (caption).
  std::size_t stored = 0;
  for (std::size_t at = row.find("   ", head.size()); at < note; at = row.find("   ", at + 3)) {
    ++stored;
  }
  const std::size_t omitted = std::stoul(row.substr(note + 8));
  EXPECT_EQ(form.lbLogR.caption(), "< 42920");
  EXPECT_EQ(stored + omitted, (42919 - 3) / 2 + 1);
  // One yield per residue and the one after the number.
  EXPECT_GE(platform.yields, stored + omitted + 1);
}

// The five result lists share the window's row-text budget (the throughput
// table does not): a run beyond it keeps the newest rows of all of them.
TEST_F(OutcomesTest, ResultListsKeepTheirNewestRowsWithinTheBudget) {
  for (const platform::ListBox* list :
       {&form.lsPrimes, &form.lsComp, &form.lsMissed, &form.lsResistant, &form.lsPseudo}) {
    EXPECT_TRUE(list->rowTextBudgeted()) << list->name();
  }
  EXPECT_FALSE(form.cbtimes.rowTextBudgeted());
  SamplingOff();
  form.rowTextBudget().setLimit(40);
  Scan("2", "40");
  EXPECT_LE(form.rowTextBudget().used(), 40u);
  EXPECT_EQ(Rows(form.lsPrimes), (std::vector<std::string>{"37   :   1;"}));
  // 11 + 10 + 10 bytes; one more composite row would pass 40.
  EXPECT_EQ(Rows(form.lsComp), (std::vector<std::string>{"39   :   3", "40   :   4"}));
}

// Every row starts with its number as written in full, also where the
// count carries into a new digit and for negative and fractional ranges.
TEST_F(OutcomesTest, RowsStartWithTheirNumbers) {
  struct Case {
    const char* start;
    const char* end;
    std::vector<std::string> numbers;
  };
  const Case cases[] = {
      {"9998", "10001", {"9998", "9999", "10000", "10001"}},
      {"99999999999999999999999998", "100000000000000000000000001",
       {"99999999999999999999999998", "99999999999999999999999999", "100000000000000000000000000",
        "100000000000000000000000001"}},
      {"-2", "1", {"-2", "-1", "0", "1"}},
      {"8.5", "11.5", {"8.5", "9.5", "10.5", "11.5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    SamplingOff();
    form.lsPrimes.clear();
    form.lsComp.clear();
    Scan(c.start, c.end);
    std::vector<std::string> numbers = Numbers(form.lsPrimes);
    for (const std::string& n : Numbers(form.lsComp)) numbers.push_back(n);
    const platform::NumberFormat format;
    std::sort(numbers.begin(), numbers.end(), [&](const std::string& a, const std::string& b) {
      return platform::ParseNumber(a, format) < platform::ParseNumber(b, format);
    });
    EXPECT_EQ(numbers, c.numbers);
  }
}

}  // namespace
}  // namespace scantest
