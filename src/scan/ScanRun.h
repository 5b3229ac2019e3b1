// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scan's own pieces, private to scan/ and its tests: the locals of one
// run of Pop, the stages that judge a number, the outcomes that file it and
// the pseudoprime report the samplings call. The rest of the program sees
// RunControl.h and RunEnd.h.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Number.h"
#include "scan/Reciprocals.h"
#include "scan/RunControl.h"

namespace platform {
class Platform;
class TextBox;
}  // namespace platform

namespace ui {
class Form1;
}

namespace scan {

/// The Root window lets pending events run once per this many divisors, so
/// a very wide window does not freeze the program (a usual window of a few
/// thousand divisors runs without a yield).
inline constexpr std::uint32_t kRootYieldEvery = 65536;

/// A stop request normally takes effect after the number under test. A
/// stage loop that keeps going for this many more bases or divisors once a
/// stop has been requested gives the number up instead (see NumberAbandoned):
/// extreme options (a LogB power of 100, a Root window around n itself) can
/// make one number run for years, and the user's pause must still end it.
inline constexpr std::uint64_t kStopPatience = 1000000;

/// Thrown by a stage loop that gives its number up on a standing stop
/// request. Pop files nothing for the number and pauses the run at it, so
/// that resuming tests it again from the start.
struct NumberAbandoned {};

/// Rows a result list keeps before its oldest row goes.
inline constexpr int kListCap = 32000;

/// The residue text of the number under test: the Base 6 part, the LogB
/// residues, "," and the Root residues, each residue after three blanks.
/// One fixed buffer of kMaxResidueText characters serves the whole run, so
/// appending a residue is a bounds check and a few stores.
class ResidueText {
 public:
  /// Empties the text for the next number.
  void clear() {
    size_ = 0;
    omitted_ = 0;
  }
  /// Replaces the text (the Base 6 filter starts it).
  void assign(std::string_view text) {
    clear();
    put(text);
  }
  /// Appends "   " and the residue in the general form.
  void appendResidue(double residue);
  /// The same for a residue whose entry a table holds (ResidueCells).
  void appendCell(const ResidueCells::Cell& cell) {
    if (omitted_ != 0 || size_ + 3 + 24 > kMaxResidueText) {
      ++omitted_;
      return;
    }
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kCapacity);
    std::memcpy(buffer_.get() + size_, cell.text.data(), cell.text.size());
    size_ += cell.size;
  }
  /// Appends a separator that is no residue (the "," before the Root part);
  /// dropped once residues have been left out, so the note stays last.
  void appendMark(std::string_view mark) {
    if (omitted_ == 0 && size_ + mark.size() <= kMaxResidueText) put(mark);
  }
  /// The text as stored, without the note on omitted residues.
  [[nodiscard]] std::string_view stored() const { return {buffer_.get(), size_}; }
  /// Residues computed but not stored.
  [[nodiscard]] std::uint64_t omitted() const { return omitted_; }
  /// Appends the text to a row, with "   ... (N more residues)" when residues
  /// were left out.
  void appendTo(std::string& row) const;

 private:
  /// Room for the longest text and one more entry of a residue.
  static constexpr std::size_t kCapacity = kMaxResidueText + 64;
  /// Appends text that fits (the callers check the bound).
  void put(std::string_view text);
  /// appendResidue for a whole residue below 10^15 (its digits are its
  /// general form).
  void appendWholeResidue(std::uint64_t residue);
  /// kCapacity characters, made at the first use and left unset: only the
  /// first size_ are ever read (a run of one number pays for no zeroing).
  std::unique_ptr<char[]> buffer_;
  std::size_t size_ = 0;
  std::uint64_t omitted_ = 0;
};

/// Which text of a text box a value was made from, by the box's change
/// count: the stages read their option texts at every number, and remake
/// what they derive from one only after it changed.
class TextSeen {
 public:
  /// True when the value made at the last remember() is out of date (or was
  /// never made).
  [[nodiscard]] bool stale(const platform::TextBox& box) const;
  /// The value has just been made from the box's current text.
  void remember(const platform::TextBox& box);

 private:
  std::optional<std::uint64_t> seen_;  ///< the box's change count then
};

/// The Fermat test's modulus as a word: what the hexadecimal texts of the
/// modulus would hold.
struct FermatModulus {
  unsigned __int128 value = 0;
  bool belowTwoTo31 = false;  ///< n < 2^31: the eight-digit texts' path
};

/// What LogB makes of txLogx: "*" and a factor, or a power.
struct LogMultiplier {
  bool times = false;         ///< the operator is "*" (the text is a number, or starts with "*")
  platform::Number value = 1;  ///< the factor or the power
  double power = 1;           ///< value as a double, for a power
};

/// Everything one run of Pop keeps besides the window's state. A fresh one
/// starts with every Test press, a resumed run included.
struct ScanRun {
  bool singleNumber = false;  ///< endN equals startN (fixed for the run: neither changes in it)

  // Tallies of the run, doubles like the counters they feed.
  double primeTally = 0;      ///< rows appended to lsPrimes; every 5th scrolls it
  double compositeTally = 0;  ///< rows appended to lsComp; every 20th scrolls it
  double ignoredCount = 0;    ///< rows appended to lsMissed
  double resistantCount = 0;  ///< rows appended to lsResistant

  ResidueText residues;  ///< residue text of the number under test
  std::string row;       ///< the row being filed (one buffer for the whole run)
  std::string numberText;       ///< the text of numberTextOf (empty before the first row)
  platform::Number numberTextOf;  ///< the number whose text numberText holds

  /// The Fermat modulus of the number under test, made at its first base
  /// (none for n < 10, whose residue needs none).
  std::optional<FermatModulus> fermatModulus;

  // Values made from the option texts, remade when a text changes.
  TextSeen basesSeen;          ///< txBases
  double basesValue = 0;       ///< leading numeric value of txBases
  TextSeen logxSeen;           ///< txLogx
  LogMultiplier logMultiplier;
  TextSeen logbSeen;           ///< txLogB
  /// ln of the LogB base; ln 1 = 0 makes the bound a division by zero, and no
  /// value means a base without logarithm (0, negatives): both give bound 0.
  std::optional<double> lnLogBase;
  bool naturalLog = false;     ///< txLogB is no number: the bound is ln n
  TextSeen expSeen;            ///< txExp
  /// 1 / the leading value of txExp; no value when it is 0 (the root then
  /// keeps the previous number's).
  std::optional<double> rootExponent;
  TextSeen windowSeen;         ///< txCubeRoot
  /// Leading numeric values of lowerText and upperText; no value where
  /// reading one raises (that end of the window then keeps its value).
  std::optional<double> lowerValue = 0;
  std::optional<double> upperValue = 0;

  // Root window values, kept from one number to the next so that a value
  // that cannot be formed keeps the previous number's (empty or 0 at first).
  std::string lowerText;  ///< txCubeRoot before its first "-"
  std::string upperText;  ///< txCubeRoot after its first "-"
  double rootValue = 0;   ///< floor(n ^ (1 / txExp))
  double windowLow = 0;   ///< first Root divisor
  double windowHigh = 0;  ///< last Root divisor

  /// Reciprocals of the LogB divisors, grown with the largest bound so far.
  OddReciprocals oddReciprocals;
  /// Residue text entries of the residues those divisors can leave.
  ResidueCells residueCells;

  /// Bases and divisors the stage loops have gone through while a stop
  /// request stood (reset whenever the request is withdrawn).
  std::uint64_t stopStanding = 0;
};

/// How a stage leaves a number.
enum class Verdict {
  Next,       ///< on to the next stage
  Composite,  ///< composite entry: filed in lsComp without certification
  Rejected,   ///< rejection path: certified when asked, then filed as composite
  Accepted,   ///< acceptance path: certified when asked, then filed as prime
};

// --- Stages (Stages.cpp) ----------------------------------------------------

/// Base 6 filter, or the check by 2 and 5 when Base 6 is off.
[[nodiscard]] Verdict CandidateFilter(ui::Form1& form, ScanRun& run);
/// Fermat test over the bases 2 .. baseCount.
[[nodiscard]] Verdict FermatTest(ui::Form1& form, ScanRun& run);
/// LogB sampling; a zero residue reports the pseudoprime.
[[nodiscard]] Verdict LogBSampling(ui::Form1& form, ScanRun& run);
/// Root sampling; ends every number it receives.
[[nodiscard]] Verdict RootSampling(ui::Form1& form, ScanRun& run);

/// b^n mod n as the Fermat test takes it, for a whole base b with 2 <= b < n
/// that does not divide n (n >= 10 goes through the modular exponentiation;
/// fractional n as their hexadecimal texts have it). The word path yields
/// once per base, the texts' byte loop once per squaring; n < 10 does not
/// yield. run.fermatModulus must be empty at the first base of a number.
[[nodiscard]] double FermatResidue(platform::Platform& platform, ScanRun& run,
                                   const platform::Number& n, double nDouble, double b);

/// The next value of a stage loop's double counter. From 2^53 on, k + 1 can
/// round back to k, and the loop would test the same divisor for ever; the
/// run then ends with RunError(Overflow).
[[nodiscard]] double NextCounter(double k, double step);

/// Called once per base or divisor by the stage loops: throws
/// NumberAbandoned once a stop request has stood for kStopPatience of them.
inline void CheckStopPatience(const bool stopRequested, ScanRun& run) {
  if (!stopRequested) {
    run.stopStanding = 0;
  } else if (++run.stopStanding > kStopPatience) {
    throw NumberAbandoned{};
  }
}

/// Runs the stages for curN (2 or more) and files it by their verdict.
void JudgeNumber(ui::Form1& form, ScanRun& run);

// --- Outcomes (Outcomes.cpp) ------------------------------------------------

void CompositeEntry(ui::Form1& form, ScanRun& run);
void RejectionPath(ui::Form1& form, ScanRun& run);
void AcceptancePath(ui::Form1& form, ScanRun& run);
/// Reports curN as a pseudoprime: its factor report goes into lsPseudo
/// (dropping the oldest row above the cap), pseudoCount grows and shows in
/// lbPseudos, and lsPseudo scrolls to its newest row. Called by the LogB and
/// Root samplings before the rejection path.
void AddPseudoprime(ui::Form1& form);

/// Appends a double in the general form (whole values below 10^15 without
/// going through a temporary text).
void AppendGeneral(std::string& out, double value);

}  // namespace scan
