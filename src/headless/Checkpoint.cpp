// SPDX-License-Identifier: GPL-3.0-or-later
#include "headless/Checkpoint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <sstream>

#include "headless/MessageText.h"
#include "headless/RunFiles.h"

namespace headless {

namespace {

// Saves the state of a run as a small text file and reads it back, and checks that a rows file
// still begins with the bytes that state records. WriteCheckpoint and ReadCheckpoint share one
// layout: the line below, then nine lines of a key, a blank and a value. CheckRecordedRows takes
// the data read back, compares the checksum of the recorded length first, and only then looks at
// the last row.
constexpr const char* kMagic = "corvanictest checkpoint 2";
/// A checkpoint is a few lines and the command; anything longer is no
/// checkpoint, and is not read to its end.
constexpr std::size_t kMaxCheckpointBytes = std::size_t{1} << 20;

std::string Reason(int error) { return std::strerror(error); }

std::string Quoted(std::string_view path) { return "'" + Escaped(path) + "'"; }

/// The eight tables of slicing-by-8: table[k][b] is the CRC of byte b
/// followed by k zero bytes.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

// Table 0 runs each byte through eight shifts of the reflected CRC-32 polynomial. Byte 0x80, for
// instance, reaches 1 after seven shifts, and the eighth turns it into 0xEDB88320.
constexpr CrcTables MakeCrcTables() {
  CrcTables tables{};
  for (std::uint32_t b = 0; b < 256; ++b) {
    std::uint32_t crc = b;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1u) ? 0xEDB88320u : 0u);
    tables[0][b] = crc;
  }
  for (std::size_t k = 1; k < 8; ++k) {
    for (std::size_t b = 0; b < 256; ++b) {
      // Pushes one more zero byte through the entry of the table before, so table k must be filled
      // after table k - 1.
      tables[k][b] = (tables[k - 1][b] >> 8) ^ tables[0][tables[k - 1][b] & 0xFFu];
    }
  }
  return tables;
}

constexpr CrcTables kCrcTables = MakeCrcTables();

/// A count of the checkpoint: plain digits, no sign, no blanks, at most
/// `max`.
std::optional<std::uint64_t> Count(const std::string& text, std::uint64_t max) {
  // The largest 64-bit value has 20 digits, so a longer text is refused unread, even if it is
  // padded with zeros.
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before the multiplication, so that value * 10 + digit can neither pass max nor wrap.
    // With max 2147483647 and value 214748364, a digit 7 gives the limit 214748364 and passes; a
    // digit 8 gives 214748363 and is refused.
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

/// Reads the checkpoint file: a regular file of at most
/// kMaxCheckpointBytes. Sets `problem` for anything else.
std::optional<std::string> ReadCheckpointFile(const std::string& path, std::string& problem) {
  // Without blocking: a FIFO named as the checkpoint is refused, not waited on.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    // A missing file leaves `problem` empty: this is how a caller tells "no checkpoint yet" from
    // one that can't be read.
    if (errno != ENOENT) problem = "cannot read the checkpoint " + Quoted(path) + ": " + Reason(errno);
    return std::nullopt;
  }
  std::string text;
  struct stat info {};
  // Asks the open descriptor, not the path, so the answer concerns the very file that is read
  // below.
  if (::fstat(fd, &info) != 0) {
    problem = "cannot read the checkpoint " + Quoted(path) + ": " + Reason(errno);
  } else if (!S_ISREG(info.st_mode)) {
    problem = "the checkpoint " + Quoted(path) + " is not a regular file.";
  } else {
    char block[8192];
    while (problem.empty()) {
      const ssize_t n = ::read(fd, block, sizeof block);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        problem = "cannot read the checkpoint " + Quoted(path) + ": " + Reason(errno);
      } else if (n == 0) {
        break;
      } else {
        text.append(block, static_cast<std::size_t>(n));
        // Checked after each block, so the text held never exceeds the limit by more than one
        // block.
        if (text.size() > kMaxCheckpointBytes) {
          problem = "the checkpoint " + Quoted(path) +
                    " is not a checkpoint of this program, or is damaged";
        }
      }
    }
  }
  ::close(fd);
  if (!problem.empty()) return std::nullopt;
  return text;
}

/// Reads `size` bytes at `at` of `fd`. Returns errno of a failure, or
/// ENODATA when the file ends first.
int ReadAt(int fd, std::uint64_t at, char* into, std::size_t size) {
  // A read may return fewer bytes than asked for; the loop moves on by what came. pread leaves the
  // descriptor's own offset where it was.
  while (size > 0) {
    const ssize_t n = ::pread(fd, into, size, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENODATA;
    at += static_cast<std::uint64_t>(n);
    into += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

/// The last line of bytes `start` to `end` of `fd` (its newline left out),
/// when byte `end` - 1 ends a line; none otherwise.
std::optional<std::string> LastLine(int fd, std::uint64_t start, std::uint64_t end) {
  if (end <= start) return std::nullopt;
  char last = 0;
  // Without a newline in the last recorded byte, the final row is cut off and can't be compared.
  if (ReadAt(fd, end - 1, &last, 1) != 0 || last != '\n') return std::nullopt;
  std::string line;  // gathered backwards a block at a time
  // Starts before the closing newline, so the search finds the one that ends the previous line.
  // For "a\nbc\n" from start 0 to end 5, the block is "a\nbc", its last newline is at 1, and the
  // line is "bc".
  std::uint64_t at = end - 1;
  while (at > start) {
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(at - start, 65536));
    std::string block(size, '\0');
    if (ReadAt(fd, at - size, block.data(), size) != 0) return std::nullopt;
    const std::size_t newline = block.rfind('\n');
    if (newline != std::string::npos) {
      line.insert(0, block, newline + 1);
      return line;
    }
    line.insert(0, block);
    at -= size;
  }
  // No newline back to `start`: the range holds a single line.
  return line;
}

}  // namespace

// Passing an earlier result as `crc` continues it over the next bytes, because the inversion at
// the end is undone by the one at the start. Crc32OfFile relies on this to go block by block.
std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc) {
  crc = ~crc;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  const auto& t = kCrcTables;
  while (n >= 8) {
    // Built byte by byte, so neither the alignment of the data nor the machine's byte order
    // matters.
    const std::uint32_t low = crc ^ (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                     std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
    // The first of the eight bytes has seven after it and so uses table 7; the last has none and
    // uses table 0.
    crc = t[7][low & 0xFFu] ^ t[6][(low >> 8) & 0xFFu] ^ t[5][(low >> 16) & 0xFFu] ^
          t[4][low >> 24] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    p += 8;
    n -= 8;
  }
  while (n-- > 0) crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xFFu];
  return ~crc;
}

// Returns none on success; `crc` is the checksum of the first `length` bytes only then.
std::optional<std::string> Crc32OfFile(int fd, std::uint64_t length, std::uint32_t& crc) {
  crc = 0;
  std::string block(std::size_t{1} << 20, '\0');
  for (std::uint64_t at = 0; at < length;) {
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(length - at, block.size()));
    if (const int error = ReadAt(fd, at, block.data(), size); error != 0) {
      return error == ENODATA ? std::string("it ends before byte ") + std::to_string(length)
                              : "cannot read it: " + Reason(error);
    }
    crc = Crc32(std::string_view(block.data(), size), crc);
    at += size;
  }
  return std::nullopt;
}

// Bytes past data.length are not looked at, so rows added after the checkpoint don't count as a
// mismatch. The result is none when the file fits, else the reason.
std::optional<std::string> CheckRecordedRows(int fd, const CheckpointData& data, bool rowsBefore,
                                             const std::function<bool(std::string_view)>& endsRows,
                                             const std::string& lastRow) {
  std::uint32_t crc = 0;
  if (auto problem = Crc32OfFile(fd, data.length, crc)) return problem;
  if (crc != data.crc) {
    return "its first " + std::to_string(data.length) + " bytes are not the ones recorded";
  }
  // Equal positions mean that no row had been written after `start`, so there is no last row to
  // compare.
  if (data.length == data.start) return std::nullopt;
  if (!rowsBefore) return std::string("it holds rows before the first number");
  // An empty function skips the comparison of the last row; the checksum has already matched.
  if (!endsRows) return std::nullopt;
  const std::optional<std::string> line = LastLine(fd, data.start, data.length);
  if (line && endsRows(*line)) return std::nullopt;
  return "its rows up to byte " + std::to_string(data.length) + " do not end with " + lastRow;
}

std::optional<std::string> WriteCheckpoint(const std::string& path, const CheckpointData& data) {
  std::ostringstream text;
  // 17 significant digits bring a double back unchanged through strtod.
  text.precision(17);
  char crc[16];
  // Padded to eight lowercase digits, the only form ReadCheckpoint accepts: 0x1a2b becomes
  // 00001a2b.
  std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(data.crc));
  text << kMagic << "\n"
       << "command " << data.command << "\n"
       << "next " << data.next << "\n"
       << "length " << data.length << "\n"
       << "start " << data.start << "\n"
       << "crc32 " << crc << "\n"
       << "pseudo " << data.pseudoCount << "\n"
       << "rows";
  for (const std::uint64_t rows : data.counts.rows) text << ' ' << rows;
  text << "\n"
       << "tested " << data.counts.tested << "\n"
       << "elapsed " << data.elapsed << "\n";
  return ReplaceFile(path, text.str());
}

// Gives the data only if every field passes. Otherwise the result is none, with `problem` empty
// for a missing file and set for anything else.
std::optional<CheckpointData> ReadCheckpoint(const std::string& path, std::string& problem) {
  problem.clear();
  const std::optional<std::string> text = ReadCheckpointFile(path, problem);
  if (!text) return std::nullopt;

  const std::string damaged =
      "the checkpoint " + Quoted(path) + " is not a checkpoint of this program, or is damaged";
  auto refuse = [&](const std::string& detail) -> std::optional<CheckpointData> {
    problem = damaged + (detail.empty() ? "" : " (" + detail + ")");
    return std::nullopt;
  };
  // The lines after the first, by key; each key once.
  std::istringstream in(*text);
  std::string line;
  if (!std::getline(in, line) || line != kMagic) {
    return refuse(line == "corvanictest checkpoint 1" ? "written by an earlier version" : "");
  }
  std::map<std::string, std::string> fields;
  while (std::getline(in, line)) {
    // Splits at the first blank only, so the command keeps its own blanks.
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos) return refuse("");
    if (!fields.emplace(line.substr(0, blank), line.substr(blank + 1)).second) {
      return refuse("'" + line.substr(0, blank) + "' twice");
    }
  }
  static constexpr std::array<const char*, 9> kKeys = {
      "command", "next", "length", "start", "crc32", "pseudo", "rows", "tested", "elapsed"};
  for (const char* key : kKeys) {
    if (!fields.contains(key)) return refuse("");
  }
  // All nine keys are present and none repeats, so a different size means an unknown key.
  if (fields.size() != kKeys.size()) return refuse("");

  CheckpointData data;
  data.command = fields["command"];
  data.next = fields["next"];
  if (data.next.empty() || data.next.find_first_not_of("-0123456789.") != std::string::npos) {
    return refuse("'next' is not a number");
  }
  constexpr std::uint64_t kAny = std::numeric_limits<std::uint64_t>::max();
  const auto length = Count(fields["length"], kAny);
  const auto start = Count(fields["start"], kAny);
  if (!length) return refuse("'length' is not a whole number");
  if (!start || *start > *length) return refuse("'start' is not a whole number up to 'length'");
  data.length = *length;
  data.start = *start;
  const std::string& crc = fields["crc32"];
  // Exactly eight hex digits always fit in 32 bits, so the strtoul below can't overflow or stop
  // early.
  if (crc.size() != 8 || crc.find_first_not_of("0123456789abcdef") != std::string::npos) {
    return refuse("'crc32' is not 8 hex digits");
  }
  data.crc = static_cast<std::uint32_t>(std::strtoul(crc.c_str(), nullptr, 16));
  // The limit keeps the cast to a signed 32-bit count lossless.
  const auto pseudo = Count(fields["pseudo"], std::numeric_limits<std::int32_t>::max());
  if (!pseudo) return refuse("'pseudo' is not a whole number");
  data.pseudoCount = static_cast<std::int32_t>(*pseudo);
  {
    // Five counts, one blank between each two.
    const std::string& rows = fields["rows"];
    const std::string notRows =
        "'rows' are not " + std::to_string(data.counts.rows.size()) + " whole numbers";
    std::size_t at = 0;
    for (std::uint64_t& count : data.counts.rows) {
      // Past the end there are too few counts, and substr would throw.
      if (at > rows.size()) return refuse(notRows);
      const std::size_t blank = std::min(rows.find(' ', at), rows.size());
      const auto value = Count(rows.substr(at, blank - at), kAny);
      if (!value) return refuse(notRows);
      count = *value;
      at = blank + 1;
    }
    // The last count ends at the end of the text, which leaves `at` one beyond it: "1 2 3 4 5" has
    // size 9 and gives 10. A sixth count or a trailing blank breaks the equality.
    if (at != rows.size() + 1) return refuse(notRows);
  }
  const auto tested = Count(fields["tested"], kAny);
  if (!tested) return refuse("'tested' is not a whole number");
  data.counts.tested = *tested;
  const std::string& elapsed = fields["elapsed"];
  char* end = nullptr;
  data.elapsed = std::strtod(elapsed.c_str(), &end);
  // strtod alone would also take leading blanks, "inf", "nan" and hex, which the character check
  // rules out. The end pointer catches leftovers as in "1e5-", and isfinite an overflow such as
  // 1e999.
  if (elapsed.empty() || elapsed.find_first_not_of("0123456789.eE+-") != std::string::npos ||
      end != elapsed.c_str() + elapsed.size() ||
      !std::isfinite(data.elapsed) || data.elapsed < 0) {
    return refuse("'elapsed' is not a number of seconds");
  }
  return data;
}

}  // namespace headless
