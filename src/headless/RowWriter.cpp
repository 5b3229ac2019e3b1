#include "headless/RowWriter.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace headless {

namespace {

constexpr int kExitWriteFailed = 1;
constexpr int kExitClosedPipe = 128 + 13;  // as SIGPIPE's own end

}  // namespace

RowWriter::RowWriter(int fd, std::size_t block) : fd_(fd), block_(block) {
  buffer_.reserve(block_ + 4096);
}

void RowWriter::row(std::string_view list, std::string_view text) {
  buffer_.append(list);
  buffer_.push_back('\t');
  buffer_.append(text);
  buffer_.push_back('\n');
}

void RowWriter::finishNumber() {
  finished_ = buffer_.size();
  if (finished_ >= block_) flushFinished();
}

void RowWriter::write(std::size_t size) {
  if (size == 0) return;
  if (beforeWrite) beforeWrite();
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(errno);
    if (n == 0) fail(EIO);
    done += static_cast<std::size_t>(n);
  }
  buffer_.erase(0, size);
  finished_ -= std::min(finished_, size);
}

void RowWriter::fail(int error) {
  if (error == EPIPE) std::_Exit(kExitClosedPipe);
  if (beforeWrite) beforeWrite();
  std::fprintf(stderr, "Error: cannot write the results: %s\n", std::strerror(error));
  std::fflush(stderr);
  std::_Exit(kExitWriteFailed);
}

}  // namespace headless
