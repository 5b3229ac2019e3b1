// SPDX-License-Identifier: GPL-3.0-or-later
// Event storm: many runs over random ranges and options, with random user
// actions injected at random yields, and the window's invariants checked
// after every action. Everything is drawn from one seeded generator, so a
// failure names its seed and replays exactly:
//
//   CORVANIC_STORM_SEED=<seed> ./test_reliability --gtest_filter='EventStorm.*'
//
// The CI run does at least 10,000 injected actions; a soak runs as many as
// CORVANIC_SOAK_ACTIONS asks for.
//
// The options each session may choose are bounded by the size of its
// numbers, because three loops of the pipeline run to their end whatever the
// user does (the Root window, the LogB residues and the divisor search of the
// factor report): a 27-digit number with the cube-root window would take
// minutes per number without a single yield. Everything that does yield is
// bounded by the harness itself: once a run has used its budget of yields,
// the simulated user only presses pause.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <limits>
#include <string>
#include <vector>

#include "platform/NumberText.h"
#include "reliability/Oracle.h"
#include "support/FreshWindow.h"
#include "ui/Form1.h"

namespace reliability {
namespace {

using platform::Number;

constexpr int kListCap = 32000;

/// The size class of a session's numbers; it decides which options are safe.
enum class Scale { Small, Near2To31, Near1E12, Wide27 };

const char* ScaleName(Scale scale) {
  switch (scale) {
    case Scale::Small: return "small";
    case Scale::Near2To31: return "near 2^31";
    case Scale::Near1E12: return "near 10^12";
    case Scale::Wide27: return "27 digits";
  }
  return "?";
}

std::uint64_t EnvNumber(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  return std::strtoull(text, nullptr, 10);
}

/// The number a row starts with (the text before its first blank).
std::string RowNumber(const std::string& row) { return row.substr(0, row.find(' ')); }

/// What the storm went through, for its summary line.
struct StormFigures {
  std::uint64_t actions = 0, runs = 0, sessions = 0, yields = 0, filed = 0, stops = 0,
                errors = 0, reports = 0, certified = 0, ended = 0;
};

/// What one result list received, followed through its observer so rows
/// that the cap removes still count.
struct ListTrack {
  std::vector<std::string> callRows;  ///< rows appended during the current action
  std::uint64_t sinceClear = 0;       ///< rows appended since the list was last emptied
  std::uint64_t sinceClearTotal = 0;  ///< rows appended in the whole session
  std::string lastRow;                ///< the newest row appended
  bool cleared = false;               ///< emptied during the current action
};

class Session {
 public:
  Session(std::uint64_t seed, Scale scale) : seed_(seed), scale_(scale), rng_(seed) {
    // The lists' model below knows the row cap. The row-text budget, which
    // the storm's longest rows (27-digit numbers, large LogB multipliers)
    // reach, drops rows by text size; it is lifted here and has tests of its
    // own (ControlsTest, OutcomesTest).
    form_.rowTextBudget().setLimit(std::numeric_limits<std::size_t>::max());
    Follow(form_.lsPrimes, primes_, true);
    Follow(form_.lsComp, comp_, true);
    Follow(form_.lsMissed, missed_, false);
    Follow(form_.lsResistant, resistant_, false);
    Follow(form_.lsPseudo, pseudo_, false);
    form_.Timer1.observer = [this](platform::Change change) {
      if (change == platform::Change::TimerState && form_.Timer1.timerEnabled()) {
        initialised_ = true;
        freshRun_ = form_.state.resumeN == 0;
      }
    };
    form_.txErr.observer = [this](platform::Change change) {
      if (change == platform::Change::Caption) errorTextChanged_ = true;
    };
    fake_.onEveryYield = [this] { OnYield(); };
    // The default cube root is too wide for 27-digit numbers (see the top).
    if (scale_ == Scale::Wide27) form_.txExp.userEdit("6");
    probability_ = std::array{0.0005, 0.005, 0.03, 0.2}[Pick(4)];
  }

  /// Runs until `actions` injected actions are done, the program has ended,
  /// or an invariant failed. Returns the actions done.
  std::uint64_t Run(std::uint64_t actions) {
    while (actions_ < actions && fake_.endRequests == 0 && !failed_) {
      // A few actions between runs, then usually a Test press.
      const int idle = static_cast<int>(Pick(4));
      for (int i = 0; i < idle && fake_.endRequests == 0 && !failed_; ++i) {
        Outer("idle action", [this] { RandomAction(/*running=*/false); });
      }
      if (fake_.endRequests != 0 || failed_) break;
      if (Chance(0.3)) Outer("new range", [this] { NewRange(); });
      if (Chance(0.15)) Outer("new options", [this] { RandomOptions(); });
      budget_ = std::array<std::uint64_t, 4>{500, 5000, 50000, 400000}[Pick(4)];
      Outer("Test", [this] {
        if (form_.state.resumeN > 0 && Chance(0.2)) {
          form_.cbCorvanic.userChoose(static_cast<int>(Pick(3)));
        } else {
          form_.Command1.click();
        }
      });
      ++runs_;
    }
    return actions_;
  }

  [[nodiscard]] bool failed() const { return failed_; }
  void AddFigures(StormFigures& figures) const {
    figures.actions += actions_;
    figures.runs += runs_;
    figures.sessions += 1;
    figures.yields += fake_.yields;
    figures.filed += primes_.sinceClearTotal + comp_.sinceClearTotal;
    figures.stops += stops_;
    figures.errors += errors_;
    figures.reports += pseudo_.sinceClearTotal;
    figures.certified += missed_.sinceClearTotal + resistant_.sinceClearTotal;
    figures.ended += fake_.endRequests > 0 ? 1 : 0;
  }

 private:
  // --- Random choices --------------------------------------------------

  std::uint64_t Pick(std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng_); }
  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  template <typename T, std::size_t N>
  const T& OneOf(const std::array<T, N>& items) {
    return items[Pick(N)];
  }

  /// A whole number of the session's size class, as text.
  u128 Base() {
    switch (scale_) {
      case Scale::Small: return Pick(3000);
      case Scale::Near2To31: return (u128{1} << 31) - 600 + Pick(1200);
      case Scale::Near1E12: return u128{1000000000000} - 300 + Pick(600);
      case Scale::Wide27: {
        u128 value = 1 + Pick(9);
        for (int i = 0; i < 26; ++i) value = value * 10 + Pick(10);
        if (Chance(0.1)) value = WholeValue("999999999999999999999999990").value() + Pick(10);
        return value;
      }
    }
    return 0;
  }

  std::uint64_t Span() {
    switch (scale_) {
      case Scale::Small: return Chance(0.02) ? 40000 : Pick(300);
      case Scale::Near2To31: return Pick(200);
      case Scale::Near1E12: return Pick(100);
      case Scale::Wide27: return Pick(30);
    }
    return 0;
  }

  /// A range text for one field: mostly numbers of the class, now and then
  /// a negative, fractional or broken one.
  std::string RangeText(u128 value) {
    const std::uint64_t kind = Pick(40);
    if (kind == 0) return "";
    if (kind == 1) return "-" + ToText(value % 50);
    if (kind == 2 && scale_ == Scale::Small) return ToText(value) + ".5";
    if (kind == 3) return OneOf(std::array<std::string, 6>{"abc", "1,000", "1e3", " 12 ", "&H10&",
                                                           "1234567890123456789012345678"});
    return ToText(value);
  }

  void NewRange() {
    const u128 start = Base();
    std::string startText = RangeText(start);
    std::string endText;
    const std::uint64_t shape = Pick(10);
    if (shape == 0) {
      endText = "";  // single number from the start field
    } else if (shape == 1) {
      endText = startText;
      startText = "";  // single number from the end field
    } else if (shape == 2) {
      endText = ToText(start / 2);  // start above end: collapses to the start
    } else {
      endText = RangeText(start + Span());
    }
    form_.txStart.userEdit(startText);
    form_.txEnd.userEdit(endText);
  }

  std::string BasesText() {
    if (scale_ == Scale::Small) {
      return OneOf(std::array<std::string, 9>{"10", "2", "0", "abc", "", "30", "&H10&", "1e1", "100"});
    }
    return OneOf(std::array<std::string, 8>{"10", "2", "0", "abc", "", "&H10&", "1e1", "20"});
  }
  std::string LogBText() {
    return OneOf(std::array<std::string, 11>{"5", "e", "2", "10", "1", "0", "-3", "", "1.5", "abc",
                                             "&H10&"});
  }
  std::string LogxText() {
    if (scale_ == Scale::Small && Chance(0.1)) return "^3";
    return OneOf(std::array<std::string, 11>{"^2", "*3", "2", "^", "/2", "", "^a", "x", "0", "-1",
                                             "^0.5"});
  }
  std::string ExpText() {
    switch (scale_) {
      case Scale::Small:
        return OneOf(std::array<std::string, 8>{"3", "2", "4", "0", "-1", "abc", "", "1"});
      case Scale::Near2To31:
        return OneOf(std::array<std::string, 5>{"3", "4", "6", "0", "abc"});
      case Scale::Near1E12:
        return OneOf(std::array<std::string, 4>{"3", "4", "0", "abc"});
      case Scale::Wide27:
        return OneOf(std::array<std::string, 7>{"6", "8", "12", "0", "-1", "abc", ""});
    }
    return "3";
  }
  std::string WindowText() {
    return OneOf(std::array<std::string, 11>{".75-1.25", ".5-1.5", "1-1", "-", "2-1", "0-0",
                                             "abc-def", ".9-1.1", "5", "", ".75"});
  }

  void RandomOptions() {
    form_.txBases.userEdit(BasesText());
    form_.txLogB.userEdit(LogBText());
    form_.txLogx.userEdit(LogxText());
    form_.txExp.userEdit(ExpText());
    for (platform::CheckBox* box : {&form_.ckBase6, &form_.ckFermat, &form_.ckCertify, &form_.ckLog,
                                    &form_.ckCube}) {
      if (Chance(0.3)) box->userToggle();
    }
  }

  platform::ListBox& AnyList() {
    return *std::array{&form_.lsPrimes, &form_.lsComp, &form_.lsMissed, &form_.lsResistant,
                       &form_.lsPseudo, &form_.cbtimes}[Pick(6)];
  }
  platform::TextBox& AnyField() {
    return *std::array{&form_.txStart, &form_.txEnd, &form_.txBases, &form_.txLogB, &form_.txLogx,
                       &form_.txExp, &form_.txCubeRoot, &form_.txSelect, &form_.txErr}[Pick(9)];
  }

  /// One action of the user. While a run is in progress the second button
  /// pauses; while none is, the second button and Esc clear or end, and
  /// their effect is checked against the run-control table.
  void RandomAction(bool running) {
    ++actions_;
    platform::Form& window = form_;
    std::uint64_t choice = Pick(20);
    // Fewer sessions end at the second press after a clear, so more of them
    // reach deep states.
    if (!running && form_.state.isCleared && choice <= 2 && Chance(0.7)) choice = 19;
    if (trace_) {
      std::printf("  action %llu: %llu at curN %s%s\n", static_cast<unsigned long long>(actions_),
                  static_cast<unsigned long long>(choice), form_.state.curN.toText().c_str(),
                  running ? " (running)" : "");
    }
    switch (choice) {
      case 0:
      case 1: SecondButton(running, [this] { form_.Command2.click(); }); break;
      case 2: SecondButton(running, [&window] { window.userKeyDown(27); }); break;
      case 3: form_.Command1.click(); break;
      case 4: {
        const std::string text = Chance(0.5) ? RangeText(Base()) : ToText(Base());
        (Chance(0.5) ? form_.txStart : form_.txEnd).userEdit(text);
        break;
      }
      case 5: {
        platform::CheckBox* boxes[] = {&form_.ckBase6, &form_.ckFermat, &form_.ckCertify,
                                       &form_.ckLog, &form_.ckCube, &form_.ckMore};
        boxes[Pick(6)]->userToggle();
        break;
      }
      case 6: form_.cbCorvanic.userDropDown(); break;
      case 7: form_.cbCorvanic.userChoose(static_cast<int>(Pick(3))); break;
      case 8:
        form_.cbCorvanic.userDropDown();
        if (Chance(0.5)) form_.cbCorvanic.userChoose(static_cast<int>(Pick(3)));
        break;
      case 9: form_.ckMore.userToggle(); break;
      case 10: AnyList().userKeyPress(Chance(0.8) ? 1 : 'x'); break;
      case 11: {
        platform::ListBox& list = AnyList();
        if (list.listCount() > 0) list.userSetCurrentRow(static_cast<int>(Pick(list.listCount())));
        break;
      }
      case 12: {
        const auto& controls = form_.controls();
        controls[Pick(controls.size())]->userFocus();
        break;
      }
      case 13: AnyField().userClick(); break;
      case 14: form_.txCubeRoot.userEdit(Chance(0.5) ? WindowText() : std::to_string(Pick(10)));
        break;
      case 15: form_.txBases.userEdit(BasesText()); break;
      case 16: form_.txLogB.userEdit(LogBText()); break;
      case 17: form_.txLogx.userEdit(LogxText()); break;
      case 18: form_.txExp.userEdit(ExpText()); break;
      case 19:
        // A clock tick, a second or so after the previous one.
        fake_.tick += static_cast<std::int32_t>(900 + Pick(300));
        if (form_.Timer1.timerEnabled()) form_.Timer1.fire();
        break;
    }
  }

  /// The second button or Esc, with the state it must lead to.
  void SecondButton(bool running, const std::function<void()>& press) {
    const bool wasCleared = form_.state.isCleared;
    const int endsBefore = fake_.endRequests;
    press();
    if (running) {
      Expect(form_.state.stopRequested && form_.Command2.caption() == "&Clear",
             "the second button in a run requests a stop");
    } else if (wasCleared) {
      Expect(fake_.endRequests == endsBefore + 1, "the second button after a clear ends the program");
    } else {
      Expect(form_.state.isCleared && form_.Command2.caption() == "&Close" &&
                 form_.lsPrimes.listCount() == 0 && form_.state.resumeN == 0,
             "the second button while idle clears the results");
    }
  }

  // --- Following the run -----------------------------------------------

  void Follow(platform::ListBox& list, ListTrack& track, bool filed) {
    list.observer = [this, &list, &track, filed](platform::Change change) {
      if (change == platform::Change::RowAppended) {
        track.lastRow = list.list(list.listCount() - 1);
        track.callRows.push_back(track.lastRow);
        ++track.sinceClear;
        ++track.sinceClearTotal;
        if (filed) filedOrder_.push_back(RowNumber(track.lastRow));
      } else if (change == platform::Change::RowsCleared) {
        track.sinceClear = 0;
        track.cleared = true;
      }
    };
  }

  void OnYield() {
    ++callYields_;
    if (failed_) return;
    const ui::FormRunState& s = form_.state;
    if (!s.isRunning || s.isCleared) {
      Expect(false, "a yield outside Running or Stopping");
      return;
    }
    if (callYields_ > budget_) {
      // Out of patience: only pause from now on, so the run ends.
      if (!s.stopRequested) {
        ++actions_;
        SecondButton(true, [this] { form_.Command2.click(); });
      }
    } else if (Chance(probability_)) {
      RandomAction(/*running=*/true);
    }
    Expect(form_.Command2.caption() == "&Pause" || form_.Command2.caption() == "&Clear",
           "Command2 reads &Pause or &Clear during a run");
    stopAtLastYield_ = s.stopRequested;
  }

  /// Runs one outer action (one event of the message loop with no run in
  /// progress) and checks everything it may have changed.
  void Outer(const char* what, const std::function<void()>& action) {
    what_ = what;
    if (trace_) {
      std::printf("%s: '%s' .. '%s'\n", what, form_.txStart.text().c_str(),
                  form_.txEnd.text().c_str());
    }
    for (ListTrack* track : {&primes_, &comp_, &missed_, &resistant_, &pseudo_}) {
      track->callRows.clear();
      track->cleared = false;
    }
    filedOrder_.clear();
    initialised_ = false;
    errorTextChanged_ = false;
    stopAtLastYield_ = false;
    callYields_ = 0;
    const ui::FormRunState& s = form_.state;
    const std::array<std::string, 5> labelsBefore = Labels();
    const std::int32_t pseudoBefore = s.pseudoCount;
    const std::size_t messagesBefore = fake_.messages.size();
    try {
      action();
    } catch (const std::exception& e) {
      Expect(false, std::string("an exception escaped: ") + e.what());
      return;
    } catch (...) {
      Expect(false, "an exception escaped");
      return;
    }
    if (failed_) return;
    CheckAfter(labelsBefore, pseudoBefore, messagesBefore);
  }

  std::array<std::string, 5> Labels() const {
    return {form_.lbMissedCnt.caption(), form_.stMissed.caption(), form_.lbResistCnt.caption(),
            form_.stResistant.caption(), form_.lbPseudos.caption()};
  }

  void CheckAfter(const std::array<std::string, 5>& labelsBefore, std::int32_t pseudoBefore,
                  std::size_t messagesBefore) {
    const ui::FormRunState& s = form_.state;
    Expect(!s.isRunning && !form_.Timer1.timerEnabled(), "no run and no timer after the action");

    const bool cleared = primes_.cleared;
    if (cleared) {
      expectedPrimeCount_ = 0;
      expectedPseudoCount_ = 0;
    }
    Expect(!initialised_ || !cleared, "a clear inside a run");

    // Rows: each list holds the newest rows it received, up to its cap.
    struct Held {
      const platform::ListBox& list;
      const ListTrack& track;
      std::uint64_t cap;
    };
    for (const Held& held : {Held{form_.lsPrimes, primes_, kListCap + 1},
                             Held{form_.lsComp, comp_, kListCap + 1},
                             Held{form_.lsMissed, missed_, kListCap},
                             Held{form_.lsResistant, resistant_, kListCap + 1},
                             Held{form_.lsPseudo, pseudo_, kListCap + 1}}) {
      const std::uint64_t expected = std::min(held.track.sinceClear, held.cap);
      Expect(static_cast<std::uint64_t>(held.list.listCount()) == expected,
             held.list.name() + " holds " + std::to_string(held.list.listCount()) +
                 " rows, expected " + std::to_string(expected));
      if (held.list.listCount() > 0) {
        Expect(held.list.list(held.list.listCount() - 1) == held.track.lastRow,
               held.list.name() + " ends with its newest row");
      }
    }

    if (!initialised_) {
      Expect(filedOrder_.empty() && missed_.callRows.empty() && resistant_.callRows.empty() &&
                 pseudo_.callRows.empty(),
             "rows filed without a run");
      if (!cleared) Expect(Labels() == labelsBefore, "counter labels changed without a run");
    } else {
      CheckRun(labelsBefore, pseudoBefore);
    }

    // Counters against the rows since the last clear.
    Expect(s.primeCount == expectedPrimeCount_,
           "primeCount " + std::to_string(s.primeCount) + ", expected " +
               std::to_string(expectedPrimeCount_));
    const bool reportFailed = fake_.messages.size() > messagesBefore &&
                              fake_.messages.back().text.find("hyphen") == std::string::npos;
    if (!reportFailed) {
      Expect(static_cast<std::uint64_t>(s.pseudoCount) == expectedPseudoCount_,
             "pseudoCount " + std::to_string(s.pseudoCount) + ", expected " +
                 std::to_string(expectedPseudoCount_));
    }
    expectedPseudoCount_ = static_cast<std::uint64_t>(s.pseudoCount);
    const std::string& primeLabel = form_.lbPrimeCnt.caption();
    if (primeLabel.ends_with(" Primes")) {
      Expect(primeLabel == std::to_string(s.primeCount) + " Primes", "lbPrimeCnt shows primeCount");
    } else if (primeLabel.empty()) {
      Expect(s.primeCount == 0, "an empty lbPrimeCnt with primes counted");
    } else {
      Expect(primeLabel == "Prime" || primeLabel == "Composite", "lbPrimeCnt reads " + primeLabel);
    }
    const std::string& pseudoLabel = form_.lbPseudos.caption();
    Expect(pseudoLabel.empty() || pseudoLabel == "0" ||
               pseudoLabel == platform::FormatWithSignBlank(s.pseudoCount),
           "lbPseudos reads '" + pseudoLabel + "' with pseudoCount " + std::to_string(s.pseudoCount));

    CheckOptionControls();
  }

  void CheckRun(const std::array<std::string, 5>& labelsBefore, std::int32_t pseudoBefore) {
    const ui::FormRunState& s = form_.state;
    Expect(form_.Command2.caption() == "&Clear" && !s.isCleared && !s.stopRequested,
           "the run's ending");

    // Every filed number once, consecutive from the start.
    const bool single = s.startN == s.endN;
    Number expected = s.startN;
    for (const std::string& text : filedOrder_) {
      if (text != expected.toText()) {
        Expect(false, "filed " + text + " where " + expected.toText() + " was due");
        return;
      }
      expected = expected + 1;
    }
    for (const std::string& row : comp_.callRows) CheckBelowTwo(row);
    for (const std::string& row : primes_.callRows) CheckBelowTwo(row);
    if (!single) expectedPrimeCount_ += primes_.callRows.size();

    // How the run ended: a stop after the last filed number, the end of the
    // range, or an error in the status box.
    const bool errorShown = form_.txErr.text().starts_with("Error:\r\n") &&
                            form_.txErr.text().size() > 8 &&
                            (errorTextChanged_ || form_.txErr.text() == lastError_);
    if (errorShown) {
      lastError_ = form_.txErr.text();
      ++errors_;
    } else if (stopAtLastYield_) {
      ++stops_;
    }
    if (!filedOrder_.empty()) {
      const Number last = expected - 1;
      if (stopAtLastYield_ && !errorShown) {
        Expect(s.resumeN == last + 1, "resumeN " + s.resumeN.toText() + " after stopping at " +
                                          last.toText());
      } else if (!errorShown) {
        Expect(last <= s.endN && last + 1 > s.endN, "the run ended at " + last.toText() + " before " + s.endN.toText() +
                                   " with no stop and no error");
      }
    } else if (!errorShown) {
      Expect(s.startN > s.endN, "a run that filed nothing, with no error and nothing left");
    }

    // Certification rows come in addition to the number's lsComp row.
    std::vector<std::string> compNumbers;
    for (const std::string& row : comp_.callRows) compNumbers.push_back(RowNumber(row));
    std::sort(compNumbers.begin(), compNumbers.end());
    auto inComp = [&](const std::string& n) {
      return std::binary_search(compNumbers.begin(), compNumbers.end(), n);
    };
    for (const std::string& row : missed_.callRows) {
      Expect(inComp(row), "ignored " + row + " has no composite row");
      if (const auto value = WholeValue(row)) Expect(IsPrime(*value), "ignored " + row + " is no prime");
    }
    for (const std::string& row : resistant_.callRows) {
      const std::string n = RowNumber(row);
      Expect(inComp(n), "resistant " + n + " has no composite row");
      if (const auto value = WholeValue(n)) Expect(!IsPrime(*value), "resistant " + n + " is prime");
    }
    for (const std::string& line : pseudo_.callRows) CheckReport(line, inComp);

    // The counter labels of the run.
    const std::array<std::string, 5> labels = Labels();
    auto countLabels = [&](std::size_t m, std::size_t index, const char* word, const char* name) {
      if (m > 0) {
        const std::string count = platform::FormatWithSignBlank(static_cast<double>(m));
        Expect(labels[index] == count && labels[index + 1] == word + count,
               std::string(name) + " labels '" + labels[index] + "', '" + labels[index + 1] +
                   "' after " + std::to_string(m) + " rows");
      } else if (freshRun_) {
        Expect(labels[index] == "0" && labels[index + 1] == word + std::string(" 0"),
               std::string(name) + " labels of a fresh run");
      } else {
        Expect(labels[index] == labelsBefore[index] && labels[index + 1] == labelsBefore[index + 1],
               std::string(name) + " labels of a resumed run without rows");
      }
    };
    countLabels(missed_.callRows.size(), 0, "Ignored:", "ignored");
    countLabels(resistant_.callRows.size(), 2, "Resistant:", "resistant");
    if (s.pseudoCount != pseudoBefore) {
      Expect(labels[4] == platform::FormatWithSignBlank(s.pseudoCount), "lbPseudos after a report");
    } else if (freshRun_) {
      Expect(labels[4] == "0", "lbPseudos reads 0 after a fresh run until the next pseudoprime");
    } else {
      Expect(labels[4] == labelsBefore[4], "lbPseudos of a resumed run without reports");
    }
    expectedPseudoCount_ += pseudo_.callRows.size();
  }

  /// A number below 2 is filed with an empty residue text.
  void CheckBelowTwo(const std::string& row) {
    const std::string n = RowNumber(row);
    if (n.starts_with('-') || n == "0" || n == "1" || n.starts_with("0.") || n.starts_with("1.")) {
      Expect(row == n + "   :   ", "row of a number below 2: '" + row + "'");
    }
  }

  /// A report line: its number is filed as composite (a prime too, when the
  /// Root window holds 1 or the number itself), and its prime factors
  /// multiply to it (the last one may be an unfinished
  /// cofactor, which keeps the product).
  template <typename InComp>
  void CheckReport(const std::string& line, const InComp& inComp) {
    const std::string n = line.substr(0, line.find(':'));
    Expect(inComp(n), "pseudoprime " + n + " has no composite row");
    const auto value = WholeValue(n);
    if (!value) return;
    const std::size_t from = line.find(" Prime Factors: ");
    const std::size_t to = line.find(';', from);
    if (from == std::string::npos || to == std::string::npos) {
      Expect(false, "malformed report: " + line);
      return;
    }
    std::istringstream factors(line.substr(from + 16, to - from - 16));
    std::vector<std::string> parts;
    for (std::string word; factors >> word;) {
      if (word != "*") parts.push_back(word);
    }
    u128 product = 1;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const auto factor = WholeValue(parts[i]);
      if (!factor) return;  // rounded to 15 digits: no exact product
      if (i + 1 < parts.size()) Expect(IsPrime(*factor), "factor " + parts[i] + " of " + n);
      product *= *factor;
    }
    Expect(product == *value, "the factors of " + n + " multiply to " + ToText(product));
  }

  /// The enabled states and captions that the option handlers keep.
  void CheckOptionControls() {
    Expect(form_.cbCorvanic.enabled() == form_.ckFermat.checked(), "cbCorvanic follows ckFermat");
    Expect(form_.txLogB.enabled() == form_.ckLog.checked(), "txLogB follows ckLog");
    Expect(form_.txCubeRoot.enabled() == form_.ckCube.checked(), "txCubeRoot follows ckCube");
    Expect(form_.lbPseudo.enabled() == (form_.ckLog.checked() || form_.ckCube.checked()),
           "lbPseudo follows the two detectors");
    Expect(form_.lsMissed.enabled() == form_.ckCertify.checked(), "lsMissed follows ckCertify");
    Expect(form_.Command2.visible() == form_.ckMore.checked(), "Command2 follows ckMore");
    Expect(!(form_.ckCertify.checked() &&
             platform::CharCount(platform::TrimBlanks(form_.txEnd.text())) > 12),
           "ckCertify checked with an end of more than 12 characters");
    const std::string& caption = form_.ckLog.caption();
    if (caption != "&LogB") {
      const bool number = platform::ReadsAsNumber(form_.txLogB.text(), fake_.format);
      Expect(caption == (number ? "LogB" : "LogN"), "ckLog caption " + caption);
    }
  }

  void Expect(bool ok, const std::string& what) {
    if (ok || failed_) return;
    failed_ = true;
    ADD_FAILURE() << "seed " << seed_ << " (" << ScaleName(scale_) << "), action " << actions_
                  << " in '" << what_ << "', run " << runs_ << ": " << what << "\n  range '"
                  << form_.txStart.text() << "' .. '" << form_.txEnd.text() << "', curN "
                  << form_.state.curN.toText() << ", txErr '" << form_.txErr.text() << "'";
  }

  std::uint64_t seed_;
  Scale scale_;
  std::mt19937_64 rng_;
  testsupport::FreshWindow window_;
  testsupport::FakePlatform& fake_ = window_.platform;
  ui::Form1& form_ = window_.form;

  ListTrack primes_, comp_, missed_, resistant_, pseudo_;
  std::vector<std::string> filedOrder_;  ///< numbers filed in lsPrimes or lsComp, in order
  std::uint64_t expectedPrimeCount_ = 0;
  std::uint64_t expectedPseudoCount_ = 0;
  std::string lastError_;

  double probability_ = 0.01;  ///< chance of an action at a yield
  std::uint64_t budget_ = 0;   ///< yields before the user only pauses
  std::uint64_t callYields_ = 0;
  std::uint64_t actions_ = 0;
  std::uint64_t runs_ = 0;
  std::uint64_t stops_ = 0;
  std::uint64_t errors_ = 0;
  const char* what_ = "";
  bool initialised_ = false;   ///< InitialState ran during the action
  bool freshRun_ = false;      ///< ... with no resume point
  bool errorTextChanged_ = false;
  bool stopAtLastYield_ = false;
  bool failed_ = false;
  bool trace_ = EnvNumber("CORVANIC_STORM_TRACE", 0) != 0;  ///< print every action
};

/// Sessions of all four size classes until `actions` actions are done.
void Storm(std::uint64_t firstSeed, std::uint64_t actions) {
  StormFigures f;
  const auto began = std::chrono::steady_clock::now();
  for (std::uint64_t seed = firstSeed; f.actions < actions; ++seed) {
    const Scale scale = static_cast<Scale>(seed % 4);
    Session session(seed, scale);
    session.Run(std::min<std::uint64_t>(actions - f.actions, 2000));
    session.AddFigures(f);
    if (session.failed()) break;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  auto n = [](std::uint64_t v) { return static_cast<unsigned long long>(v); };
  std::printf(
      "storm: seeds from %llu: %llu sessions (%llu ended by the user), %llu runs (%llu stopped, "
      "%llu with an error), %llu actions, %llu yields, %llu numbers filed, %llu reports, %llu "
      "certification rows; %.1f s\n",
      n(firstSeed), n(f.sessions), n(f.ended), n(f.runs), n(f.stops), n(f.errors), n(f.actions),
      n(f.yields), n(f.filed), n(f.reports), n(f.certified), seconds);
}

TEST(EventStorm, InvariantsHoldUnderRandomActions) {
  Storm(EnvNumber("CORVANIC_STORM_SEED", 20240601), 50000);
}

TEST(EventStorm, Soak) {
  const std::uint64_t actions = EnvNumber("CORVANIC_SOAK_ACTIONS", 0);
  if (actions == 0) GTEST_SKIP() << "set CORVANIC_SOAK_ACTIONS to soak";
  Storm(EnvNumber("CORVANIC_STORM_SEED", 1), actions);
}

}  // namespace
}  // namespace reliability
