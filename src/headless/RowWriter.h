#pragma once
// The output path of the scan command: rows collected in a buffer and
// written to a file descriptor in large blocks, a whole number's rows at a
// time.
//
// The command marks the end of each number's rows (finishNumber). A flush
// writes only the rows of finished numbers, so whatever has been written is
// always a prefix of the uninterrupted output that ends at a number
// boundary, and a run stopped inside a number can be continued at that
// number without repeating a row. flushAll writes the rest at the run's end.
//
// A write that fails ends the program at once: a closed pipe quietly with
// status 141, as if SIGPIPE had ended it, any other failure with
// "Error: cannot write the results: <reason>" on stderr and status 1.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "headless/RowLists.h"
#include "platform/Number.h"

namespace headless {

/// Appends one row of `number` to `out`. Tsv: "<list>\t<text>\n". Jsonl: a
/// line {"list": LIST, "number": N, "row": TEXT}, or for the verdict of a
/// single number {"verdict": TEXT, "number": N}, with N the number as a
/// decimal string (27 digits do not fit a JSON reader's doubles) and every
/// text escaped as AppendJsonString does.
inline void AppendRow(std::string& out, RowFormat format, std::string_view list,
                      const platform::Number& number, std::string_view text);

/// The Jsonl form of AppendRow.
void AppendJsonRow(std::string& out, std::string_view list, const platform::Number& number,
                   std::string_view text);

/// Whether `line` (a row without its newline) is a row that finishes a
/// number in `format`: its primes or composites row, of `number` (as the
/// rows spell it) when one is given.
[[nodiscard]] bool FinishesNumber(std::string_view line, RowFormat format,
                                  const std::optional<std::string>& number);

inline void AppendRow(std::string& out, RowFormat format, std::string_view list,
                      const platform::Number& number, std::string_view text) {
  if (format == RowFormat::Jsonl) {
    AppendJsonRow(out, list, number, text);
    return;
  }
  out.append(list);
  out.push_back('\t');
  out.append(text);
  out.push_back('\n');
}

class RowWriter {
 public:
  /// Writes to `fd`; blocks of `block` bytes of finished rows go out as
  /// soon as they are complete. `base` bytes are in the file already (a
  /// run that goes on after them).
  explicit RowWriter(int fd, std::size_t block = std::size_t{1} << 20, std::uint64_t base = 0);
  RowWriter(const RowWriter&) = delete;
  RowWriter& operator=(const RowWriter&) = delete;

  /// Adds "<list>\t<text>\n".
  void row(std::string_view list, std::string_view text);
  /// Adds the row of `number` in `format` (AppendRow).
  void row(RowFormat format, std::string_view list, const platform::Number& number,
           std::string_view text);
  /// The rows added so far make whole numbers; writes them once they fill
  /// a block.
  void finishNumber();
  /// Adds rows that make whole numbers (those of the parallel scan).
  void finishedRows(std::string_view rows) {
    buffer_.append(rows);
    length_ += rows.size();
    finishNumber();
  }
  /// The file descriptor the rows go to.
  [[nodiscard]] int fd() const { return fd_; }
  /// Bytes in the file once every row added is written: the base and all
  /// rows added.
  [[nodiscard]] std::uint64_t length() const { return length_; }
  /// Writes every row and makes the file's bytes durable (fsync); an output
  /// that is no regular file (a terminal, a pipe) needs no sync.
  void sync();
  /// Writes the rows of finished numbers.
  void flushFinished() { write(finished_); }
  /// Writes every row.
  void flushAll() { write(buffer_.size()); }

  /// Called before each write (clears a progress line on a shared terminal)
  /// and before the message of a failed write.
  std::function<void()> beforeWrite;

 private:
  /// Writes the first `size` bytes of the buffer and drops them.
  void write(std::size_t size);
  [[noreturn]] void fail(int error);

  int fd_;
  std::size_t block_;
  std::string buffer_;        ///< rows not yet written
  std::size_t finished_ = 0;  ///< bytes of buffer_ that belong to finished numbers
  std::uint64_t length_ = 0;  ///< the base and every byte added
};

}  // namespace headless
