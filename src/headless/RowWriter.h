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
#include <functional>
#include <string>
#include <string_view>

namespace headless {

class RowWriter {
 public:
  /// Writes to `fd`; blocks of `block` bytes of finished rows go out as
  /// soon as they are complete.
  explicit RowWriter(int fd, std::size_t block = std::size_t{1} << 20);
  RowWriter(const RowWriter&) = delete;
  RowWriter& operator=(const RowWriter&) = delete;

  /// Adds "<list>\t<text>\n".
  void row(std::string_view list, std::string_view text);
  /// The rows added so far make whole numbers; writes them once they fill
  /// a block.
  void finishNumber();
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
};

}  // namespace headless
