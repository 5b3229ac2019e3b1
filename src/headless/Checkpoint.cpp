#include "headless/Checkpoint.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace headless {

namespace {

constexpr const char* kMagic = "corvanictest checkpoint 1";

std::string Reason() { return std::strerror(errno); }

/// The folder of a path, for syncing the rename.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

std::optional<std::string> ReplaceFile(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return "cannot write '" + temporary + "': " + Reason();
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::string problem = "cannot write '" + temporary + "': " + Reason();
      ::close(fd);
      return problem;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    const std::string problem = "cannot sync '" + temporary + "': " + Reason();
    ::close(fd);
    return problem;
  }
  ::close(fd);
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    return "cannot replace '" + path + "': " + Reason();
  }
  const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return std::nullopt;
}

std::optional<std::string> WriteCheckpoint(const std::string& path, const CheckpointData& data) {
  std::ostringstream text;
  text.precision(17);
  text << kMagic << "\n"
       << "command " << data.command << "\n"
       << "next " << data.next << "\n"
       << "length " << data.length << "\n"
       << "pseudo " << data.pseudoCount << "\n"
       << "rows";
  for (const std::uint64_t rows : data.counts.rows) text << ' ' << rows;
  text << "\n"
       << "tested " << data.counts.tested << "\n"
       << "elapsed " << data.elapsed << "\n";
  return ReplaceFile(path, text.str());
}

std::optional<CheckpointData> ReadCheckpoint(const std::string& path, std::string& problem) {
  problem.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (errno != ENOENT) problem = "cannot read the checkpoint '" + path + "': " + Reason();
    return std::nullopt;
  }
  CheckpointData data;
  std::string line;
  bool magic = false, command = false, next = false, length = false, pseudo = false,
       rows = false, tested = false, elapsed = false;
  while (std::getline(in, line)) {
    const std::size_t blank = line.find(' ');
    const std::string key = line.substr(0, blank);
    const std::string value = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    std::istringstream words(value);
    if (line == kMagic) {
      magic = true;
    } else if (key == "command") {
      data.command = value;
      command = true;
    } else if (key == "next") {
      data.next = value;
      next = !value.empty();
    } else if (key == "length") {
      length = static_cast<bool>(words >> data.length);
    } else if (key == "pseudo") {
      pseudo = static_cast<bool>(words >> data.pseudoCount);
    } else if (key == "rows") {
      rows = true;
      for (std::uint64_t& count : data.counts.rows) rows = rows && static_cast<bool>(words >> count);
    } else if (key == "tested") {
      tested = static_cast<bool>(words >> data.counts.tested);
    } else if (key == "elapsed") {
      elapsed = static_cast<bool>(words >> data.elapsed);
    }
  }
  if (!(magic && command && next && length && pseudo && rows && tested && elapsed)) {
    problem = "the checkpoint '" + path + "' is not a checkpoint of this program, or is damaged";
    return std::nullopt;
  }
  return data;
}

}  // namespace headless
