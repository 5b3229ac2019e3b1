// SPDX-License-Identifier: GPL-3.0-or-later
#include "headless/RunFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string_view>
#include <vector>

#include "headless/MessageText.h"

namespace headless {

namespace {

std::string Reason(int error) { return std::strerror(error); }

/// A path in a message, quoted, its invisible bytes spelled out.
std::string Quoted(std::string_view path) { return "'" + Escaped(path) + "'"; }

/// The folder of a path.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

/// The last component of a path.
std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// The path a missing file is made at: a dangling symbolic link makes the
/// file it names, so its links are followed (as far as the kernel would).
std::string LinkTarget(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n < 0) return path;
    link.resize(static_cast<std::size_t>(n));
    path = link.starts_with('/') ? link : FolderOf(path) + "/" + link;
  }
  return path;
}

/// The path a regular file is replaced at: the file itself, wherever its
/// links lead.
std::string RegularTarget(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string target = real;
  std::free(real);
  return target;
}

/// Which file a path names, for telling whether two paths meet.
struct Place {
  bool exists = false;
  bool regular = false;
  bool folder = false;  ///< exists and is a directory
  dev_t device = 0;
  ino_t inode = 0;
  std::string absolute;  ///< a missing file: where it would be made; empty when unknown
  int folderError = 0;   ///< a missing file whose folder cannot be resolved: why
};

Place PlaceOf(const struct stat& info) {
  Place place;
  place.exists = true;
  place.regular = S_ISREG(info.st_mode);
  place.folder = S_ISDIR(info.st_mode);
  place.device = info.st_dev;
  place.inode = info.st_ino;
  return place;
}

Place Locate(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return PlaceOf(info);
  Place place;
  const std::string target = LinkTarget(path);
  char* folder = ::realpath(FolderOf(target).c_str(), nullptr);
  if (folder == nullptr) {
    place.folderError = errno;
    return place;
  }
  const std::string resolved = folder;
  std::free(folder);
  place.absolute = (resolved == "/" ? "" : resolved) + "/" + NameOf(target);
  return place;
}

/// Two places are one file: the same regular file, or the same file to be
/// made. Files of other kinds (a terminal, a pipe, a device) can take the
/// writes of several.
bool SameFile(const Place& a, const Place& b) {
  if (a.exists != b.exists) return false;
  if (a.exists) return a.regular && b.regular && a.device == b.device && a.inode == b.inode;
  return !a.absolute.empty() && a.absolute == b.absolute;
}

/// Why a file that is replaced at `path` could not be: its folder is
/// missing or takes no new file. Empty when it can be.
std::string ReplaceProblem(const std::string& path, const Place& place) {
  if (place.folder) return Reason(EISDIR);
  if (place.exists && !place.regular) {
    return ::access(path.c_str(), W_OK) == 0 ? std::string() : Reason(errno);
  }
  if (!place.exists && place.folderError != 0) return Reason(place.folderError);
  const std::string target = place.exists ? RegularTarget(path) : LinkTarget(path);
  return ::access(FolderOf(target).c_str(), W_OK | X_OK) == 0 ? std::string() : Reason(errno);
}

/// Writes all of `text` to `fd`. Returns errno of a failed write, or 0.
int WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

constexpr std::string_view kReplacementMark = ".tmp-";
constexpr std::size_t kReplacementRandom = 10;  ///< random characters after the mark

/// `count` letters and digits no other process can guess.
std::string RandomName(std::size_t count) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::vector<unsigned char> bytes(count);
  if (::getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    std::random_device device;
    for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(device());
  }
  std::string name;
  for (const unsigned char byte : bytes) name += kAlphabet[byte % kAlphabet.size()];
  return name;
}

/// A FIFO, a device or a terminal: opened and written, never replaced.
std::optional<std::string> WriteInPlace(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return "cannot write " + Quoted(path) + ": " + Reason(errno);
  const int error = WriteAll(fd, text);
  ::close(fd);
  if (error != 0) return "cannot write " + Quoted(path) + ": " + Reason(error);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> CheckRunPaths(const RunPaths& paths) {
  struct Named {
    std::string what;  ///< the option, or stdout
    std::string path;
    Place place;
  };
  std::vector<Named> files;
  if (paths.output) {
    files.push_back({"--output", *paths.output, Locate(*paths.output)});
  } else {
    // Rows on stdout into a regular file: a summary replaced there would
    // take the rows with it.
    struct stat info {};
    if (::fstat(STDOUT_FILENO, &info) == 0 && S_ISREG(info.st_mode)) {
      files.push_back({"stdout", "", PlaceOf(info)});
    }
  }
  if (paths.checkpoint) {
    files.push_back({"--checkpoint", *paths.checkpoint, Locate(*paths.checkpoint)});
  }
  if (paths.summary) files.push_back({"--summary", *paths.summary, Locate(*paths.summary)});
  // The input last: the files written are named first in a message.
  if (paths.input && *paths.input == "-") {
    struct stat info {};
    if (::fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode)) {
      files.push_back({"stdin", "", PlaceOf(info)});
    }
  } else if (paths.input) {
    files.push_back({"--numbers", *paths.input, Locate(*paths.input)});
  }

  for (std::size_t i = 0; i < files.size(); ++i) {
    for (std::size_t j = i + 1; j < files.size(); ++j) {
      if (!SameFile(files[i].place, files[j].place)) continue;
      if (files[i].what == "stdout" && files[j].what == "stdin") {
        return std::string("stdin and stdout are the same file; the rows would be written into the "
                           "numbers being read.");
      }
      if (files[i].what == "stdout") {
        return files[j].what + " " + Quoted(files[j].path) +
               " names the file stdout goes to; give it a file of its own.";
      }
      if (files[j].what == "stdin") {
        return files[i].what + " " + Quoted(files[i].path) +
               " names the file stdin reads from; give it a file of its own.";
      }
      return files[i].what + " " + Quoted(files[i].path) + " and " + files[j].what + " " +
             Quoted(files[j].path) + " name the same file; give each a file of its own.";
    }
  }

  for (const Named& file : files) {
    if (file.what == "--checkpoint") {
      if (file.place.exists && !file.place.regular) {
        return "the checkpoint " + Quoted(file.path) + " is not a regular file.";
      }
      if (const std::string why = ReplaceProblem(file.path, file.place); !why.empty()) {
        return "cannot write the checkpoint " + Quoted(file.path) + ": " + why;
      }
    } else if (file.what == "--summary") {
      if (const std::string why = ReplaceProblem(file.path, file.place); !why.empty()) {
        return "cannot write the summary " + Quoted(file.path) + ": " + why;
      }
    } else if (file.what == "--numbers") {
      struct stat info {};
      const int error = ::stat(file.path.c_str(), &info) != 0      ? errno
                        : S_ISDIR(info.st_mode)                    ? EISDIR
                        : ::access(file.path.c_str(), R_OK) != 0 ? errno
                                                                   : 0;
      if (error != 0) return "cannot read the numbers " + Quoted(file.path) + ": " + Reason(error);
    } else if (file.what == "--output" && paths.checkpoint && file.place.exists &&
               !file.place.regular) {
      return "--checkpoint needs --output to name a regular file, and " + Quoted(file.path) +
             " is not one.";
    }
  }
  return std::nullopt;
}

RowsFile::~RowsFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> RowsFile::open(const std::string& path, bool append, bool readable) {
  path_ = path;
  const int flags = (readable ? O_RDWR : O_WRONLY) | O_CLOEXEC | (append ? O_APPEND : 0);
  fd_ = ::open(path.c_str(), flags);
  if (fd_ < 0 && errno == ENOENT) {
    fd_ = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0644);
    created_ = fd_ >= 0;
    // A dangling link, or a file made meanwhile: open it as it now is.
    if (fd_ < 0 && errno == EEXIST) fd_ = ::open(path.c_str(), flags | O_CREAT, 0644);
  }
  if (fd_ < 0) return "cannot open " + Quoted(path) + ": " + Reason(errno);
  struct stat info {};
  if (::fstat(fd_, &info) == 0) {
    regular_ = S_ISREG(info.st_mode);
    size_ = regular_ ? static_cast<std::uint64_t>(info.st_size) : 0;
  }
  // Only a lock held by another run refuses the run; a file system without
  // locks leaves the file unlocked.
  if (regular_ && ::flock(fd_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    ::close(fd_);
    fd_ = -1;
    created_ = false;
    return Quoted(path) + " is in use by another run; wait for it to end, or write elsewhere.";
  }
  return std::nullopt;
}

void RowsFile::discard() {
  if (fd_ < 0) return;
  if (created_) ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
  created_ = false;
}

void RemoveLeftReplacements(const std::string& path) {
  struct stat info {};
  const bool exists = ::stat(path.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) return;
  const std::string target = exists ? RegularTarget(path) : LinkTarget(path);
  const std::string folder = FolderOf(target);
  const std::string prefix = NameOf(target) + std::string(kReplacementMark);
  DIR* entries = ::opendir(folder.c_str());
  if (entries == nullptr) return;
  while (const dirent* entry = ::readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix) || name.size() != prefix.size() + kReplacementRandom ||
        name.substr(prefix.size()).find_first_not_of(
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789") != std::string_view::npos) {
      continue;
    }
    const std::string left = folder + "/" + std::string(name);
    struct stat found {};
    if (::lstat(left.c_str(), &found) == 0 && S_ISREG(found.st_mode) && found.st_uid == ::geteuid()) {
      ::unlink(left.c_str());
    }
  }
  ::closedir(entries);
}

std::optional<std::string> ReplaceFile(const std::string& path, const std::string& text) {
  struct stat info {};
  const bool exists = ::stat(path.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) return WriteInPlace(path, text);
  const std::string target = exists ? RegularTarget(path) : LinkTarget(path);

  auto problem = [&path](const char* doing, int error) {
    return std::string(doing) + " " + Quoted(path) + ": " + Reason(error);
  };
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = target + std::string(kReplacementMark) + RandomName(kReplacementRandom);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                exists ? 0600 : 0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return problem("cannot write", errno);
  auto fail = [&](const char* doing, int error) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return problem(doing, error);
  };
  // The replacement keeps the permissions of the file it replaces.
  if (exists && ::fchmod(fd, info.st_mode & 07777) != 0) return fail("cannot write", errno);
  if (const int error = WriteAll(fd, text); error != 0) return fail("cannot write", error);
  if (::fsync(fd) != 0) return fail("cannot sync", errno);
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return problem("cannot write", error);
  }
  if (std::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return problem("cannot replace", error);
  }
  // The rename is durable once the folder is synced. A folder that cannot be
  // opened for reading, or whose file system does not sync folders
  // (EINVAL), is left as it is; any other failure means the new file may
  // still be lost, and is reported (it stays in place: the old one is gone).
  const int folder = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    const int error = ::fsync(folder) != 0 ? errno : 0;
    ::close(folder);
    if (error != 0 && error != EINVAL) {
      return "cannot sync the folder of " + Quoted(path) + ": " + Reason(error);
    }
  }
  return std::nullopt;
}

}  // namespace headless
