#include "headless/RowWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "headless/Json.h"

namespace headless {

namespace {

constexpr int kExitWriteFailed = 1;
constexpr int kExitClosedPipe = 128 + 13;  // as SIGPIPE's own end

}  // namespace

RowWriter::RowWriter(int fd, std::size_t block, std::uint64_t base)
    : fd_(fd), block_(block), length_(base) {
  buffer_.reserve(block_ + 4096);
}

void RowWriter::row(std::string_view list, std::string_view text) {
  buffer_.append(list);
  buffer_.push_back('\t');
  buffer_.append(text);
  buffer_.push_back('\n');
  length_ += list.size() + text.size() + 2;
}

void AppendJsonRow(std::string& out, std::string_view list, const platform::Number& number,
                   std::string_view text) {
  const bool verdict = list == kRowListNames[kVerdictRows];
  if (verdict) {
    out += "{\"verdict\": ";
    AppendJsonString(out, text);
    out += ", \"number\": ";
    AppendJsonString(out, number.toText());
  } else {
    out += "{\"list\": ";
    AppendJsonString(out, list);
    out += ", \"number\": ";
    AppendJsonString(out, number.toText());
    out += ", \"row\": ";
    AppendJsonString(out, text);
  }
  out += "}\n";
}

bool FinishesNumber(std::string_view line, RowFormat format,
                    const std::optional<std::string>& number) {
  for (const std::size_t list : {kPrimeList, kCompositeList}) {
    const std::string_view name = kRowListNames[list];
    if (format == RowFormat::Jsonl) {
      std::string start = "{\"list\": ";
      AppendJsonString(start, name);
      start += ", \"number\": ";
      if (!line.starts_with(start)) continue;
      if (!number) return true;
      AppendJsonString(start, *number);
      if (line.starts_with(start + ", ")) return true;
      continue;
    }
    // "<list>\t<number>" and the rest of the row after a blank.
    if (!line.starts_with(name) || line.substr(name.size()).substr(0, 1) != "\t") continue;
    if (!number) return true;
    const std::string_view rest = line.substr(name.size() + 1);
    if (rest.starts_with(*number) && (rest.size() == number->size() || rest[number->size()] == ' ')) {
      return true;
    }
  }
  return false;
}

void RowWriter::row(RowFormat format, std::string_view list, const platform::Number& number,
                    std::string_view text) {
  if (format == RowFormat::Tsv) {
    row(list, text);
    return;
  }
  const std::size_t before = buffer_.size();
  AppendRow(buffer_, format, list, number, text);
  length_ += buffer_.size() - before;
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

void RowWriter::sync() {
  flushAll();
  struct stat info {};
  if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return;
  if (fsync(fd_) != 0) fail(errno);
}

void RowWriter::fail(int error) {
  if (error == EPIPE) std::_Exit(kExitClosedPipe);
  if (beforeWrite) beforeWrite();
  std::fprintf(stderr, "Error: cannot write the results: %s\n", std::strerror(error));
  std::fflush(stderr);
  std::_Exit(kExitWriteFailed);
}

}  // namespace headless
