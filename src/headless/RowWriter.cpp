// SPDX-License-Identifier: GPL-3.0-or-later
#include "headless/RowWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "headless/RangeParts.h"
#include "headless/Json.h"

namespace headless {

RowWriter::RowWriter(int fd, std::size_t block, std::uint64_t base)
    : fd_(fd), block_(block), length_(base), written_(base) {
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

void RowWriter::finishedRows(std::string_view rows, const RowMark& end) {
  if (rows.size() < kDirectBytes || finished_ != buffer_.size()) {
    finishedRows(rows);
    markBoundary(end);  // a place to cut the buffer's rows at a stop
    if (finished_ >= block_) write(finished_, end);
    return;
  }
  // The rows waiting go first, at the boundary markFinished tells (the
  // one before these rows), then these rows from the engine's buffer.
  flushFinished();
  length_ += rows.size();
  if (cut_ || failure_ || abandoned_) return;
  writeOut(rows, end);
}

void RowWriter::write(std::size_t size, std::optional<RowMark> knownEnd) {
  if (cut_ || failure_ || abandoned_) {
    // Nothing after a cut or a failure goes out.
    buffer_.clear();
    finished_ = 0;
    return;
  }
  if (size == 0) return;
  std::optional<RowMark> end;
  if (size == finished_ && (knownEnd || markFinished)) {
    RowMark mark = knownEnd ? std::move(*knownEnd) : markFinished();
    if (mark.length == written_ + size) end = std::move(mark);
  }
  if (!writeOut(std::string_view(buffer_).substr(0, size), std::move(end))) {
    buffer_.clear();
    finished_ = 0;
    return;
  }
  buffer_.erase(0, size);
  finished_ -= std::min(finished_, size);
}

bool RowWriter::writeOut(std::string_view rows, std::optional<RowMark> end) {
  if (beforeWrite) beforeWrite();
  const std::size_t size = rows.size();
  std::size_t done = 0;
  std::size_t stop = size;  // where this write ends: the size, or a cut
  std::optional<RowMark> cut;
  bool looked = false;  // for a cut, once
  while (done < stop) {
    if (!looked && pastGrace()) {
      looked = true;
      if (end) cut = boundaryFrom(rows, done, *end);
      if (!cut) cut = markedFrom(written_ + done, written_ + stop);
      if (cut) stop = static_cast<std::size_t>(cut->length - written_);
      if (done == stop) break;
    }
    const auto began = stopping_ ? Clock::now() : Clock::time_point{};
    // Once stopping, a call hands over no more than a slow pipe takes in a
    // moment, so that the cut is looked for in time.
    const std::size_t most = stopping_ ? kStopWriteBytes : kWriteBytes;
    const ssize_t n = ::write(fd_, rows.data() + done, std::min(stop - done, most));
    if (stopping_) stopWrites_ += Clock::now() - began;
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fail(n < 0 ? errno : EIO);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  written_ += stop;
  while (!marks_.empty() && marks_.front().length <= written_) marks_.pop_front();
  if (cut) {
    cut_ = std::move(cut);
    return false;
  }
  lastMark_ = std::move(end);
  return true;
}

bool RowWriter::pastGrace() {
  if (!stopping_) {
    if (!stopRequested || !stopRequested()) return false;
    stopping_ = true;
  }
  return stopWrites_ >= kStopGrace;
}

std::optional<RowMark> RowWriter::boundaryFrom(std::string_view rows, std::size_t from,
                                               const RowMark& end) const {
  // The rows are counted from the boundary at the start of the buffer.
  if (!lastMark_ || lastMark_->length != written_) return std::nullopt;
  const RowMark& start = *lastMark_;
  if (from == 0) return start;
  const platform::Number two(2);
  RowCounts counts = start.counts;
  Offset numbers = 0;
  bool belowTwo = start.next < two;  // numbers below 2 are not tested
  std::optional<RowMark> found;
  std::size_t at = 0;
  while (at < rows.size()) {
    const std::size_t lineEnd = rows.find('\n', at);
    if (lineEnd == std::string_view::npos) return std::nullopt;
    const std::string_view line = rows.substr(at, lineEnd - at);
    const std::string_view list = line.substr(0, line.find('\t'));
    at = lineEnd + 1;
    if (list == "verdict") continue;  // a single number's verdict comes before its row
    const auto named = std::find_if(kListNames.begin(), kListNames.end(),
                                    [&](const char* name) { return list == name; });
    if (named == kListNames.end()) return std::nullopt;
    const auto index = static_cast<std::size_t>(named - kListNames.begin());
    ++counts.rows[index];
    if (index > 1) continue;  // only a primes or composites row ends a number
    if (belowTwo && NumberAt(start.next, numbers) >= two) belowTwo = false;
    if (!belowTwo) ++counts.tested;
    ++numbers;
    if (!found && at >= from) found = RowMark{written_ + at, NumberAt(start.next, numbers), counts};
  }
  // The boundaries found must be those the two marks tell.
  if (numbers != CountNumbers(start.next, end.next - platform::Number(1)) ||
      counts.rows != end.counts.rows || counts.tested != end.counts.tested) {
    return std::nullopt;
  }
  return found;
}

std::optional<RowMark> RowWriter::markedFrom(std::uint64_t from, std::uint64_t to) const {
  for (const RowMark& mark : marks_) {
    if (mark.length > to) break;
    if (mark.length >= from) return mark;
  }
  return std::nullopt;
}

void RowWriter::sync() {
  flushAll();
  if (failure_ || abandoned_) return;
  struct stat info {};
  if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return;
  if (fsync(fd_) != 0) fail(errno);
}

void RowWriter::fail(int error) {
  // A closed pipe ends the output quietly; any other failure is reported,
  // after the progress line is taken off a shared terminal.
  if (error != EPIPE && beforeWrite) beforeWrite();
  failure_ = error;
  buffer_.clear();
  finished_ = 0;
}

}  // namespace headless
