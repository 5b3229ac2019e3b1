// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The batch engine of the headless scan: the same rows as the window's
// per-number engine (scan/), made a block of numbers at a time with machine
// words, and appended to a row buffer instead of being filed into lists.
//
// It takes the run's options once, as the window's controls hold them, and
// reads them with the stages' own rules (what a text means, what raises);
// values that depend on n (the base count, the LogB bound) are formed for
// each number as the stages form them, or once per block where they cannot
// change within it. It covers a conservative set of options and numbers:
//
//   - whole numbers from kFirstCovered to kLastCovered (2^20 .. 2^90), not
//     in single-number mode;
//   - the Fermat test on, with a base count of at most kMostBases;
//   - Base 6 on or off, every mode, LogB on or off with any texts whose
//     multiplier reads (the bound of each number is checked: one that
//     raises, or that would need more than kMostLogBDivisors divisors, goes
//     to the per-number engine);
//   - the Root window where its texts read (a txExp other than 0, a window
//     text with "-" and two ends that read) and the caller has made sure
//     that no value carries from one number to the next; a window that
//     would reach below 2 goes to the per-number engine;
//   - no certification;
//   - rows of either list it writes (primes, composites) or of both or
//     neither, one "<list>\t<row>" or one JSON object a line (RowForm):
//     the rows of a list not written are counted as if they were.
//
// Make() declines every other option set (the caller then scans with the
// per-number engine). Within a covered block, a number the engine cannot
// finish on its own (a LogB residue of 0, which needs the pseudoprime
// report; a bound that raises or is too large) is handed to PerNumber, which
// scans it with the per-number engine into the same row buffer, so the rows
// stay in number order and every byte is the per-number engine's.
//
// How the Fermat verdict is reached without exponentiating most numbers:
//   - a composite base a*c passes (a*c)^n = a*c (mod n) whenever a and c
//     do, and a base dividing n has a prime factor that divides n and comes
//     first: so only the prime bases up to the base count decide;
//   - a sieve by the primes up to min(sqrt(last), 2^20) marks every number
//     with a prime factor up to the base count (rejected: that base divides
//     it), and every multiple n of a larger prime q whose (n - 1) is not a
//     multiple of ord_q(2) (2^n = 2 mod n would force ord_q(2) | n - 1:
//     rejected at base 2); where the sieve reaches sqrt(n), a number no
//     sieve prime divides is prime and passes every base;
//   - the rest run the Fermat test on Montgomery words (64 or 128 bits).

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Number.h"
#include "platform/NumberText.h"
#include "platform/ResidueCap.h"

namespace batch {

using u64 = std::uint64_t;
using u128 = unsigned __int128;

/// The first and last numbers the engine scans itself.
inline constexpr u128 kFirstCovered = u128{1} << 20;
inline constexpr u128 kLastCovered = u128{1} << 90;
/// Base counts above this are left to the per-number engine.
inline constexpr double kMostBases = 1000;
/// A LogB bound above this is left to the per-number engine: the residue
/// text of a number then stays far below the row's cap on stored text.
inline constexpr double kMostLogBBound = 8000;
/// The characters of residues a row stores, as the per-number engine's rows
/// do: residues beyond it are counted in a note at the row's end.
using platform::kMaxResidueText;

/// The run's options as the window's controls hold them once the command's
/// options are in: check boxes, the mode's index and the texts.
struct ScanSettings {
  bool base6 = true;
  bool fermat = true;
  bool logB = true;
  bool root = false;
  bool certify = false;
  int mode = 0;  ///< 0 "Auto", 1 "All", 2 "First"
  std::string bases = "10";
  std::string logb = "5";
  std::string logx = "^2";
  std::string exp = "3";
  std::string window = ".75-1.25";
  bool singleNumber = false;  ///< the run's range is one number
  platform::NumberFormat format;
};

/// Which of the rows the engine makes itself are written, and in which
/// form: "<list>\t<row>\n", or a JSON line {"list": "<list>", "number":
/// "<n>", "row": "<row>"} (the texts need no escapes: digits, blanks and
/// the residues' punctuation). The lists the per-number engine adds (a
/// pseudoprime's report) are that engine's to leave out.
struct RowForm {
  bool primes = true;
  bool composites = true;
  bool jsonl = false;
};

/// Rows the engine wrote itself, and the numbers it tested.
struct RowTally {
  u64 primes = 0;
  u64 composites = 0;
  u64 tested = 0;
};

/// Scans single numbers with the per-number engine, their rows appended to
/// the same buffer as the engine's.
class PerNumber {
 public:
  virtual ~PerNumber() = default;
  /// Scans n; false ends the scan (the number failed or a stop came).
  [[nodiscard]] virtual bool scanOne(const platform::Number& n) = 0;
};

class BlockScan;

/// The options compiled for the fast path.
class BatchEngine {
 public:
  /// The engine for these options, or null when it does not cover them;
  /// its rows in the form `rows` says.
  [[nodiscard]] static std::unique_ptr<BatchEngine> Make(const ScanSettings& settings,
                                                         const RowForm& rows = {});

  /// Whether first .. last are whole numbers the engine scans itself.
  [[nodiscard]] static bool Covers(const platform::Number& first, const platform::Number& last);

  /// About how many bytes of rows a number near n gets on average (the
  /// composites' short rows and the primes' residues, of the lists
  /// written): what a caller needs to size the stretches it hands out.
  [[nodiscard]] double rowBytesPerNumber(const platform::Number& n) const;

  /// A scan of first .. last (both covered), a block at a time.
  [[nodiscard]] std::unique_ptr<BlockScan> scan(const platform::Number& first,
                                                const platform::Number& last) const;

  struct Compiled;
  explicit BatchEngine(std::unique_ptr<Compiled> compiled);
  ~BatchEngine();

 private:
  std::unique_ptr<Compiled> compiled_;
};

/// One scan of a stretch; blocks follow one another without gaps.
class BlockScan {
 public:
  /// Numbers per block.
  static constexpr u64 kBlock = 1 << 17;

  virtual ~BlockScan() = default;
  /// Starts over with first .. last (both covered, of the same engine),
  /// keeping the buffers.
  virtual void restart(const platform::Number& first, const platform::Number& last) = 0;
  /// No number is left.
  [[nodiscard]] virtual bool done() const = 0;
  /// The first number not yet scanned.
  [[nodiscard]] virtual platform::Number next() const = 0;
  /// Scans on to the end of the block under way (a new one when none is),
  /// or to the first number boundary after `byteLimit` bytes of rows:
  /// rows appended to `rows` (nothing when it is null), counted in `tally`;
  /// numbers it cannot finish go to perNumber. False when perNumber ended
  /// the scan (next() is then that number).
  ///
  /// With `end`, the rows are written at `*end` instead, over whatever the
  /// string holds past it, and `*end` is moved past them; the string keeps
  /// its grown size (at least `*end`), so a buffer reused this way is
  /// zero-filled by its growth once, not once per row written into it.
  /// perNumber then finds `rows` cut back to `*end`.
  [[nodiscard]] virtual bool scanBlock(std::string* rows, RowTally& tally, PerNumber& perNumber,
                                       std::size_t byteLimit, std::size_t* end = nullptr) = 0;
};

/// What the single-number run of a number (`scan N`) comes to.
enum class SingleVerdict {
  Prime,      ///< caption "Prime" and a primes row
  Composite,  ///< caption "Composite" and a composites row
  PerNumber,  ///< only the per-number engine can make this number's run
};

/// Single-number runs of whole numbers from kFirstCovered to kLastCovered,
/// one number at a time and without a sieve, so that a list of numbers
/// costs about what a range of as many does. The options are compiled once,
/// as for BatchEngine; each number is then judged on machine words:
///
///   - a single number passes the candidate filter whatever it is (with
///     Base 6 its residue text starts with n mod 6 and ";");
///   - the Fermat verdict, as in a block: only the prime bases up to the
///     number's base count decide; a prime below 1024 that divides n
///     rejects it where it is one of those bases, and otherwise where n - 1
///     is no multiple of the order of 2 modulo it (base 2 then fails);
///     base 2 on Montgomery words, then the other prime bases;
///   - LogB and Root residues as in a block, without a previous number to
///     step from.
///
/// It covers the options BatchEngine covers and, since the run of a single
/// number never certifies and needs no base to end a composite, also the
/// Fermat test off, certification on, and base counts below 2. A number
/// whose run needs the per-number engine (a zero residue and its
/// pseudoprime report; a LogB bound that raises or exceeds kMostLogBBound;
/// a Root window that raises or reaches below 2) is PerNumber.
///
/// One NumberTest per thread: it keeps the residues of the number under
/// test.
class NumberTest {
 public:
  /// The test for these options (single-number runs whatever
  /// settings.singleNumber says), or null when it does not cover them.
  [[nodiscard]] static std::unique_ptr<NumberTest> Make(const ScanSettings& settings);

  /// Whether the test takes n.
  [[nodiscard]] static bool Covers(u128 n) { return n >= kFirstCovered && n <= kLastCovered; }

  /// A number for testAll: n (covered), its text and where its row goes
  /// (null: nowhere), and the verdict testAll gives it.
  struct Item {
    u128 n = 0;
    std::string_view text;
    std::string* row = nullptr;
    SingleVerdict verdict = SingleVerdict::PerNumber;
  };
  /// The single-number runs of several numbers: each item's verdict, and
  /// for a Prime its row in `row` (unless null), "N   :   RESIDUES"; a
  /// Composite's row is its beginning alone, which appendRowStart writes
  /// where the caller wants it; PerNumber leaves `row` of no use. Their
  /// base-2 tests run in lock-step, so that the processor overlaps their
  /// chains.
  void testAll(std::span<Item> items);

  /// Appends the beginning of an item's row to `out`: "N   :   " and, with
  /// Base 6, the residue mod 6 and ";" (the whole row of a Composite).
  void appendRowStart(const Item& item, std::string& out) const;
  /// The same written at `out`, which has room for kRowStartRoom bytes;
  /// returns the end.
  char* writeRowStart(const Item& item, char* out) const;
  /// Room for the beginning of a row: 27 digits, "   :   " and two more.
  static constexpr std::size_t kRowStartRoom = 40;

  explicit NumberTest(std::unique_ptr<BatchEngine::Compiled> compiled);
  ~NumberTest();

 private:
  /// The residue text of an item that passed the Fermat test: Prime, or
  /// PerNumber where the run needs the per-number engine.
  SingleVerdict residues(const Item& item, std::string& out, bool rowWanted);

  std::unique_ptr<BatchEngine::Compiled> compiled_;
  std::vector<std::uint32_t> lastBases_;  ///< of the items, as testAll goes
  std::vector<std::size_t> base2_;        ///< the items whose base-2 test is due
  std::string scratch_;  ///< a row that the caller wants none of
  /// The LogB residues of the number under test.
  std::vector<std::uint32_t> residues_ =
      std::vector<std::uint32_t>(static_cast<std::size_t>(kMostLogBBound) / 2 + 1);
};

}  // namespace batch
