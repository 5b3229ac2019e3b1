// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Form1: the program's one window as plain objects.
//
// The window owns every control (public members under their given names),
// the form run state shared by the scan, the clock and the handlers, and the
// platform it runs on. It wires no event itself: window::Behaviour, above
// the run, connects each handled pair of control and event to its handler
// and then runs Load. Nothing here knows about Qt or about the run.
//
// The rest of ui/:
//   ListHandlers    Ctrl+A and the row box txSelect; ClearResults, called by
//                   the second button's clear step and by range edits;
//                   FitListWidths, called by the scan after every number and
//                   by ClearResults, which measures only each list's newest
//                   row against the widest width kept in the run state.
//   ShowStatusError (below) the one way an error is shown in txErr.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "factors/TrialDivision.h"
#include "platform/Controls.h"
#include "platform/Number.h"
#include "platform/Platform.h"

namespace ui {

/// The form run state: the window's variables, read and written by the
/// scan, the clock and the handlers.
struct FormRunState {
  platform::Number curN;     ///< number under test, loop counter of Pop; keeps its last value
  platform::Number startN;   ///< first number of the run (resumeN on a resumed run)
  platform::Number endN;     ///< last number of the run
  platform::Number resumeN;  ///< where a paused run continues; 0 when none
  /// Where a run of the scan command continues an interrupted one: the run
  /// reads its range and single-number mode from the texts as before and
  /// starts at the first number of that range from fromN on. None in the
  /// window, which resumes through resumeN.
  std::optional<platform::Number> fromN;
  /// Where such a run stops when it scans a part of the range, or the
  /// parallel scan a chunk of it: the last number. None for the whole range.
  std::optional<platform::Number> toN;
  std::uint64_t testedCount = 0;  ///< numbers of 2 or more that entered the pipeline; never reset
  std::uint64_t primeCount = 0;   ///< primes counted by the acceptance path outside single-number mode
  std::int32_t pseudoCount = 0;   ///< pseudoprimes reported since the last clear
  /// Base 6 residue text of the last number that passed the filter: "1;" or
  /// "5;", and in single-number mode any residue ("3;" for 9).
  std::string b6;
  /// The verdict on the number of a single-number run (true: prime), set
  /// as lbPrimeCnt shows it; none from the start of every run until then.
  std::optional<bool> verdict;

  float startTick = 0;  ///< tick count (ms) at the start of the current fresh run
  float lastTick = 0;   ///< elapsed ms at the previous clock tick
  float tickDrift = 0;  ///< ms by which the tick intervals exceeded 1000, accumulated
  std::array<float, 9> rateTick{};            ///< per throughput row: elapsed time at its last refresh
  std::array<platform::Number, 9> rateMarkN{};  ///< per throughput row: curN at its last refresh
  std::int16_t clockSec = 0;   ///< displayed clock: seconds
  std::int16_t clockMin = 0;   ///< displayed clock: minutes
  std::int16_t clockHour = 0;  ///< displayed clock: hours, no upper limit

  bool isRunning = false;      ///< a run is in progress (InitialState to the run's ending)
  bool stopRequested = false;  ///< stop after the current number
  bool isCleared = false;      ///< results cleared and no run since: the second button ends the program
  bool selectGuard = false;    ///< a click has just selected a text field's whole text

  std::int32_t widthPrimes = 0;  ///< widest measured row of lsPrimes, pixels, scroll bar included
  std::int32_t widthComp = 0;    ///< the same for lsComp
  std::int32_t widthPseudo = 0;  ///< the same for lsPseudo

  /// What FitListWidths last measured of a list's newest row. The list's
  /// newest row changes only by an append, a clear or a removal, each of
  /// which moves the list's append total or row count, so a row whose marks
  /// are unchanged is not measured again.
  struct MeasuredRow {
    std::uint64_t appended = 0;  ///< the list's appendedTotal() then
    int count = -1;              ///< its row count then; -1: nothing measured yet
    std::size_t size = 0;        ///< the row's length in bytes
    int width = 0;               ///< its measured width, pixels, scroll bar excluded
  };
  std::array<MeasuredRow, 3> measuredRows{};  ///< lsPrimes, lsComp, lsPseudo
};

class Form1 : public platform::Form {
 public:
  explicit Form1(platform::Platform& platform);

  /// The load handling: collapsed width, "Auto" chosen through its event,
  /// the Root fields disabled. window::Behaviour runs it once its events
  /// are wired.
  void Load();

  [[nodiscard]] platform::Platform& platform() const { return platform_; }
  /// The controls in tab order.
  [[nodiscard]] std::vector<platform::Control*> tabOrder();
  /// The window's part of trial division: its platform, its stop flag and
  /// the status box that shows the test's errors.
  [[nodiscard]] factors::TrialDivisionContext trialContext();

  FormRunState state;

 private:
  platform::Platform& platform_;

  using Frame = platform::Frame;
  using FrameStyle = platform::FrameStyle;
  using Label = platform::Label;
  using TextBox = platform::TextBox;
  using CheckBox = platform::CheckBox;
  using ComboBox = platform::ComboBox;
  using ListBox = platform::ListBox;
  using Button = platform::Button;
  using Timer = platform::Timer;

 public:
  // Left column, top to bottom (both layouts).
  Frame Frame4{"Frame4", this, {120, 0, 4335, 795}, FrameStyle::Borderless};
  Label lbPrimeCnt{"lbPrimeCnt", &Frame4, {0, 100, 1600, 275}};
  TextBox txStart{"txStart", &Frame4, {1800, 120, 1200, 375}, "1",
                  "Accepts any whole number up to 27 digits"};
  TextBox txEnd{"txEnd", &Frame4, {3045, 120, 1200, 375}, "100000000000",
                "Accepts any whole number up to 27 digits"};
  Label Label1{"Label1", &Frame4, {20, 570, 1455, 275}, "Primes"};
  Label Label2{"Label2", &Frame4, {2180, 570, 1215, 275}, "Composites"};
  ListBox lsPrimes{"lsPrimes", this, {120, 840, 2100, 2400},
                   "Prime numbers with Base 6 and prime base residues"};
  ListBox lsComp{"lsComp", this, {2280, 840, 2100, 2400}, "Composite numbers with Base 6 residues"};
  Frame Frame3{"Frame3", this, {120, 3360, 4215, 2115}, FrameStyle::Borderless};
  CheckBox ckBase6{"ckBase6", &Frame3, {260, 0, 1455, 255}, "Base &6 Filter",
                   "In Base 6, all primes end in 1 or 5"};
  CheckBox ckFermat{"ckFermat", &Frame3, {1720, 0, 1215, 255}, "&Fermat Test",
                    "FLT: b^p == b (mod p)"};
  CheckBox ckCertify{"ckCertify", &Frame3, {3240, 0, 975, 255}, "&Certify",
                     "Certify primes (to find ignored primes and resistant pseudoprimes)"};
  Label lbBases{"lbBases", &Frame3, {900, 335, 855, 255}, "# of &Bases"};
  TextBox txBases{"txBases", &Frame3, {1720, 280, 390, 315}, "10",
                  "Potential number of bases to test"};
  ComboBox cbCorvanic{"cbCorvanic", &Frame3, {2160, 280, 750, 315}, {"Auto", "All", "First"},
                      "How to test with the bases"};
  CheckBox ckWitness{"ckWitness", &Frame3, {3240, 360, 975, 255}, "&Witness"};
  Label lbPseudo{"lbPseudo", &Frame3, {0, 1920, 1335, 255}, "Pseudoprimes"};
  Label lbPseudos{"lbPseudos", &Frame3, {2200, 1920, 800, 300}};
  CheckBox ckMore{"ckMore", &Frame3, {3240, 1860, 900, 255}, "&More>>"};
  Frame frModTest{"frModTest", this, {120, 4040, 4230, 1140}, FrameStyle::GroupBox,
                  "Detect Pseudoprimes", "Using prime factor sampling"};
  CheckBox ckLog{"ckLog", &frModTest, {360, 360, 735, 255}, "&LogB", "n mod <... Ln(n)"};
  TextBox txLogB{"txLogB", &frModTest, {1125, 345, 300, 285}, "5",
                 "Enter a base or e for natural log"};
  TextBox txLogx{"txLogx", &frModTest, {2040, 345, 375, 285}, "^2",
                 "Use * or ^ as a multiplier for the log"};
  Label lbLogR{"lbLogR", &frModTest, {2800, 360, 1200, 275}};
  Frame Frame6{"Frame6", &frModTest, {120, 650, 3975, 40}, FrameStyle::Line};
  CheckBox ckCube{"ckCube", &frModTest, {360, 720, 735, 255}, "&Root"};
  TextBox txExp{"txExp", &frModTest, {1125, 720, 300, 285}, "3", "Nth (3=cube root)"};
  TextBox txCubeRoot{"txCubeRoot", &frModTest, {1680, 720, 735, 285}, ".75-1.25",
                     "Test within this range"};
  Label lbCubeRoot{"lbCubeRoot", &frModTest, {2800, 760, 1200, 270}};
  ListBox lsPseudo{"lsPseudo", this, {120, 5550, 4215, 1420},
                   "Pseudoprime numbers, including Carmichael numbers, with factor and perfect "
                   "square analysis"};
  TextBox txSelect{"txSelect", this, {120, 7080, 4215, 400}, "",
                   "Shows all results for selected row"};
  TextBox txErr{"txErr", this, {120, 7600, 2895, 615}, "Status: Normal\r\n"};
  Button Command1{"Command1", this, {3120, 7660, 1200, 495}, "Test"};

  // Bottom strip (both layouts).
  Frame frStatus{"frStatus", this, {-40, 8300, 7095, 45}, FrameStyle::Line};
  Frame Frame7{"Frame7", this, {0, 8400, 7095, 375}, FrameStyle::Borderless};
  Label stTime{"stTime", &Frame7, {100, 0, 2700, 275}};
  Label lbTimer{"lbTimer", &Frame7, {2900, 0, 1435, 275}};
  Label stMissed{"stMissed", &Frame7, {100, 0, 1300, 275}};
  Label stResistant{"stResistant", &Frame7, {1500, 0, 1300, 275}};

  // Right column (expanded layout only).
  Frame Frame1{"Frame1", this, {4560, 60, 2400, 375}, FrameStyle::Borderless};
  Label lbMissed{"lbMissed", &Frame1, {0, 100, 1335, 375}, "Ignored"};
  Label lbMissedCnt{"lbMissedCnt", &Frame1, {1560, 100, 795, 300}};
  ListBox lsMissed{"lsMissed", this, {4560, 480, 2400, 1035}, "Primes that were not detected"};
  Frame Frame2{"Frame2", this, {4560, 1500, 2400, 495}, FrameStyle::Borderless};
  Label lbResistant{"lbResistant", &Frame2, {0, 200, 1335, 375}, "Resistant"};
  Label lbResistCnt{"lbResistCnt", &Frame2, {1560, 200, 795, 300}};
  ListBox lsResistant{"lsResistant", this, {4560, 2025, 2400, 1035},
                      "Pseudoprimes that were not detected"};
  Frame Frame5{"Frame5", this, {4560, 3135, 2400, 375}, FrameStyle::Borderless};
  Label Label3{"Label3", &Frame5, {0, 120, 1635, 315}, "Timer"};
  ListBox cbtimes{"cbtimes", this, {4560, 3570, 2415, 1620}, "Processing speed per <n> values"};
  Button Command2{"Command2", this, {4550, 7660, 1150, 495}, "&Pause"};

  // Without a place on the screen.
  Timer Timer1{"Timer1", this, 1000};
};

/// Shows an error in the status box txErr: the text, in the colours of an
/// error (ClearResults puts back "Status: Normal" and its colours).
void ShowStatusError(Form1& form, std::string text);

/// The client height of the window, in twips (the outer width changes with
/// the layout; the height never does).
inline constexpr int kClientHeight = 8700;
/// Twips between the outer width and the client width (two borders).
inline constexpr int kBorderTwips = 90;

}  // namespace ui
