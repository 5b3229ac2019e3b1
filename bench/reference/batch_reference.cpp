// SPDX-License-Identifier: GPL-3.0-or-later
// The fastest loop this project has for the default options: the batch
// engine (src/batch) driven on one thread with nothing around it, no
// workers, no writer thread, no window for the options. It writes the rows
// of the numbers START .. END to stdout, the same bytes as
// `corvanictest scan` with the default options; bench/batch_speed.sh reports
// the scan's time as a ratio to it.
//
//   batch_reference START END
//
// Both whole numbers from 2^20 to 2^90. A number the engine hands to the
// per-number engine (a pseudoprime, whose row needs the factor report)
// ends it with status 3: ranges used for timing must have none.

#include <cstdio>
#include <string>

#include "batch/BatchScan.h"
#include "platform/Number.h"
#include "platform/NumberText.h"
#include "platform/RunError.h"

namespace {

class NoWindow final : public batch::PerNumber {
 public:
  bool scanOne(const platform::Number& n) override {
    std::fprintf(stderr, "batch_reference: %s needs the per-number engine\n", n.toText().c_str());
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  platform::Number first, last;
  try {
    if (argc != 3) throw platform::RunError(platform::ErrorKind::InvalidArgument);
    first = platform::ParseNumber(argv[1], platform::NumberFormat{});
    last = platform::ParseNumber(argv[2], platform::NumberFormat{});
  } catch (const platform::RunError&) {
    std::fprintf(stderr, "usage: batch_reference START END\n");
    return 2;
  }
  batch::ScanSettings settings;  // the window's defaults
  const auto engine = batch::BatchEngine::Make(settings);
  if (!engine || !batch::BatchEngine::Covers(first, last)) {
    std::fprintf(stderr, "batch_reference: the range is not the batch engine's\n");
    return 2;
  }
  const auto blocks = engine->scan(first, last);
  NoWindow noWindow;
  std::string rows;
  rows.reserve(2 << 20);
  batch::RowTally tally;
  while (!blocks->done()) {
    if (!blocks->scanBlock(&rows, tally, noWindow, 1 << 20)) {
      std::fwrite(rows.data(), 1, rows.size(), stdout);
      return 3;
    }
    std::fwrite(rows.data(), 1, rows.size(), stdout);
    rows.clear();
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
