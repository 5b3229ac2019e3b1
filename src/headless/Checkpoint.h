// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Checkpoints of a scan whose rows go to a file: where to go on, and how
// many bytes of the file hold exactly the rows before that point. A run
// started again with the same command truncates the file to that length and
// goes on, so that after any number of hard kills the finished file is the
// same bytes as one uninterrupted run.
//
// The file is a few lines of text:
//
//   corvanictest checkpoint 2
//   command <the command's words that decide the rows, quoted for a shell>
//   next <the first number whose rows are not in the file>
//   length <bytes of the file that hold the rows before it>
//   start <bytes the file held before the command's first row>
//   crc32 <CRC-32 of those first `length` bytes, 8 hex digits>
//   pseudo <pseudoprimes counted before it>
//   rows <primes> <composites> <ignored> <resistant> <pseudoprimes>
//   tested <numbers of 2 or more tested before it>
//   elapsed <seconds the runs so far took>
//
// It is replaced atomically: the rows file is flushed and synced first, the
// new checkpoint is written to a new file beside it and synced, then renamed
// over the old one, and the folder is synced (ReplaceFile in RunFiles.h). A
// run keeping a checkpoint writes its first one before its first row, so a
// run killed at once is continued, not begun again after what the file
// holds.
//
// Every field is checked when it is read: counts are plain digits, `start`
// is at most `length`, the file's first `length` bytes still have the
// recorded CRC-32, and, once the command has written rows, the last of
// them finishes the number before `next` (CheckRecordedRows) when the rows
// of every number end with one (its primes and composites rows are
// written); the command checks that `next` is a number of its stretch.
//
// A scan of a list (--numbers) keeps the same file; its `next` is the
// count of input lines whose rows are all written, plain digits, and the
// last row recorded must be a primes or composites row (of whichever
// number that line held).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "headless/Jobs.h"

namespace headless {

struct CheckpointData {
  std::string command;       ///< what the rows depend on; must match to be used
  std::string next;          ///< resume point, as its exact digits
  std::uint64_t length = 0;  ///< bytes of the rows file before `next`
  std::uint64_t start = 0;   ///< bytes of the rows file before the command's first row
  std::uint32_t crc = 0;     ///< CRC-32 of the first `length` bytes of the rows file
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

/// The CRC-32 of zlib and PNG (reflected polynomial 0xEDB88320) of `bytes`
/// appended to bytes whose CRC-32 is `crc`.
[[nodiscard]] std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc = 0);

/// The CRC-32 of the first `length` bytes of the file `fd`. Returns the
/// problem when they cannot be read.
[[nodiscard]] std::optional<std::string> Crc32OfFile(int fd, std::uint64_t length,
                                                     std::uint32_t& crc);

/// Whether the first `data.length` bytes of the rows file `fd` are the
/// rows the checkpoint records: they have its CRC-32; none are past
/// `start` unless `rowsBefore` (the resume point is past the first number
/// or line); and when the command has written rows (`length` past `start`)
/// and `endsRows` is given, the last of them passes it (the row that
/// finishes the number before `next`, which `lastRow` names in the
/// message). Returns what is wrong.
[[nodiscard]] std::optional<std::string> CheckRecordedRows(
    int fd, const CheckpointData& data, bool rowsBefore,
    const std::function<bool(std::string_view)>& endsRows, const std::string& lastRow);

}  // namespace headless
