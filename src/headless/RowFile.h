#pragma once
// Where the rows of the scan command go: stdout or the --output file. Rows
// are collected in a large buffer and written in big blocks, at the latest
// 100 ms after they arrive; a write that fails is remembered with its
// reason, and every later write is refused.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace headless {

class RowFile {
 public:
  /// `file` stays open; `base` bytes are already in it (a continued run).
  explicit RowFile(std::FILE* file, std::uint64_t base = 0);
  ~RowFile() { (void)flush(); }
  RowFile(const RowFile&) = delete;
  RowFile& operator=(const RowFile&) = delete;

  /// Appends rows; false once a write has failed.
  bool append(std::string_view bytes);
  /// "list<TAB>text<NEWLINE>".
  bool row(std::string_view list, std::string_view text);
  /// Writes the buffer out; false once a write has failed.
  bool flush();
  /// Writes the buffer out and makes the file's bytes durable (fsync); a
  /// terminal or a pipe needs no sync.
  bool sync();
  /// Bytes in the file once the buffer is written: the base and every byte
  /// appended.
  [[nodiscard]] std::uint64_t length() const { return length_; }
  /// Why a write failed; empty while none did.
  [[nodiscard]] const std::string& problem() const { return problem_; }

  /// Called before a block is written (clears the progress line on a
  /// shared terminal).
  std::function<void()> beforeWrite;

 private:
  static constexpr std::size_t kBlock = 1 << 20;
  static constexpr auto kLatency = std::chrono::milliseconds(100);

  std::FILE* file_;
  std::string buffer_;
  std::uint64_t length_ = 0;
  std::uint32_t appends_ = 0;  ///< appends since the clock was read
  std::chrono::steady_clock::time_point lastFlush_ = std::chrono::steady_clock::now();
  std::string problem_;
};

}  // namespace headless
