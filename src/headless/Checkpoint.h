#pragma once
// Checkpoints of a scan whose rows go to a file: where to go on, and how
// many bytes of the file hold exactly the rows before that point. A run
// started again with the same command truncates the file to that length and
// goes on, so that after any number of hard kills the finished file is the
// same bytes as one uninterrupted run.
//
// The file is a few lines of text:
//
//   corvanictest checkpoint 1
//   command <the command's words that decide the rows, quoted for a shell>
//   next <the first number whose rows are not in the file>
//   length <bytes of the file that hold the rows before it>
//   pseudo <pseudoprimes counted before it>
//   rows <primes> <composites> <ignored> <resistant> <pseudoprimes>
//   tested <numbers of 2 or more tested before it>
//   elapsed <seconds the runs so far took>
//
// It is replaced atomically: the rows file is flushed and synced first, the
// new checkpoint is written to a temporary file beside it and synced, then
// renamed over the old one, and the folder is synced.

#include <cstdint>
#include <optional>
#include <string>

#include "headless/Jobs.h"

namespace headless {

struct CheckpointData {
  std::string command;       ///< what the rows depend on; must match to be used
  std::string next;          ///< resume point, as its exact digits
  std::uint64_t length = 0;  ///< bytes of the rows file before `next`
  std::int32_t pseudoCount = 0;
  RowCounts counts;
  double elapsed = 0;
};

/// Writes the checkpoint to `path` atomically (temporary file, fsync,
/// rename, fsync of the folder). Returns the problem, if any.
[[nodiscard]] std::optional<std::string> WriteCheckpoint(const std::string& path,
                                                         const CheckpointData& data);

/// Reads a checkpoint. Returns nothing and leaves `problem` empty when the
/// file does not exist; sets `problem` when it exists but cannot be read.
[[nodiscard]] std::optional<CheckpointData> ReadCheckpoint(const std::string& path,
                                                           std::string& problem);

/// Writes `text` to `path` atomically in the same way (the summary).
[[nodiscard]] std::optional<std::string> ReplaceFile(const std::string& path,
                                                     const std::string& text);

}  // namespace headless
