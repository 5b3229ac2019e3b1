// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scan of a list of numbers (--numbers=FILE): one number a line, each
// tested as the single-number run `scan N` makes of it, on a fresh window of
// its own, with the same options; several workers test lines at once and
// the rows are written in input order, the same bytes as on one worker.
//
// The input is read as it is needed, a line at a time, so a pipe of any
// length works; a line is trimmed of blanks (spaces, tabs, a carriage
// return), anything from "#" on is a comment, and a line left empty is
// skipped. A line that the run refuses (not a number, too long) ends the
// scan as a bad range ends a run: the rows of the lines before it are
// written, and the error names the line.
//
// A line of plain digits that the batch engine covers (batch::NumberTest:
// the options, and a whole number from 2^20 to 2^90) gets its verdict and
// row from it instead of a run on the window: the same rows and counts.
// The first line of the input, and every line the engine leaves (a
// pseudoprime's report, other texts and numbers), runs on the window.
//
// A worker takes up to 256 lines at a time and hands their rows back as one
// group; the marks and the checkpoint fall between groups.
//
// The sink hears where the scan stands as a count of input lines: every
// line before it is written (RowSink::reached's `next`); a scan that is
// given that count as `skipLines` goes on after them.

#include <cstdint>
#include <functional>
#include <string>

#include "headless/Jobs.h"
#include "headless/RowLists.h"

namespace ui {
class Form1;
}

namespace headless {

struct NumberListPlan {
  int input = -1;               ///< the lines: a file descriptor, read from where it stands
  /// Lines passed over first (done by an earlier run); an input with fewer
  /// ends the scan as Failed before any line is tested.
  std::uint64_t skipLines = 0;
  int jobs = 1;                 ///< workers
  /// Puts the command's options into a fresh window, with `number` as START
  /// and no END.
  std::function<void(ui::Form1&, const std::string& number)> prepare;
  bool quiet = false;                 ///< rows are counted, not written
  RowLists lists = AllRowLists();     ///< the rows written
  RowFormat format = RowFormat::Tsv;  ///< how they are written
};

/// The text of an input line as the run gets it: trimmed, comment dropped;
/// empty for a line to skip.
[[nodiscard]] std::string NumberLineText(std::string_view line);
/// The same, as a part of `line`.
[[nodiscard]] std::string_view NumberLineView(std::string_view line);

/// Tests the lines of plan.input. The end's resumeFrom is the count of input
/// lines whose rows were all written (Interrupted); a Failed end's error
/// starts with "line N: ".
[[nodiscard]] Outcome RunNumberList(const NumberListPlan& plan, RowSink& sink);

}  // namespace headless
