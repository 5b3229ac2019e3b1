/*
 * Collects rows in one memory buffer and passes them to a stdio stream in blocks. Both append and
 * row call flush once the buffer reaches kBlock or a periodic clock check finds kLatency used up,
 * and sync flushes before it calls fsync. The first failure stays in problem_, after which all
 * four return false.
 */
#include "headless/RowFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace headless {

RowFile::RowFile(std::FILE* file, std::uint64_t base) : file_(file), length_(base) {
  buffer_.reserve(kBlock + 4096);
}

bool RowFile::append(std::string_view bytes) {
  if (!problem_.empty()) return false;
  buffer_.append(bytes);
  // Counted on arrival, so after a failed flush the length includes bytes that were not written.
  length_ += bytes.size();
  if (buffer_.size() >= kBlock) return flush();
  // The clock is read every few rows: rows arrive up to millions a second.
  if ((++appends_ & 63) == 0 && std::chrono::steady_clock::now() - lastFlush_ >= kLatency) {
    return flush();
  }
  return true;
}

bool RowFile::row(std::string_view list, std::string_view text) {
  if (!problem_.empty()) return false;
  buffer_.append(list);
  buffer_.push_back('\t');
  buffer_.append(text);
  buffer_.push_back('\n');
  length_ += list.size() + text.size() + 2;
  if (buffer_.size() >= kBlock) return flush();
  if ((++appends_ & 63) == 0 && std::chrono::steady_clock::now() - lastFlush_ >= kLatency) {
    return flush();
  }
  return true;
}

bool RowFile::flush() {
  lastFlush_ = std::chrono::steady_clock::now();
  if (!problem_.empty()) return false;
  if (buffer_.empty()) return true;
  if (beforeWrite) beforeWrite();
  // Cleared so that an old error is not reported as this one; if it stays 0, the reason is "short
  // write".
  errno = 0;
  const std::size_t written = std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
  if (written != buffer_.size() || std::fflush(file_) != 0) {
    problem_ = errno != 0 ? std::strerror(errno) : "short write";
    return false;
  }
  buffer_.clear();
  return true;
}

bool RowFile::sync() {
  if (!flush()) return false;
  const int fd = fileno(file_);
  struct stat info {};
  // If fstat itself fails, fsync is still tried and its error reported.
  if (fstat(fd, &info) == 0 && !S_ISREG(info.st_mode)) return true;
  if (fsync(fd) != 0) {
    problem_ = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace headless
