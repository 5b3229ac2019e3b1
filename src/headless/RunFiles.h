// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The files a scan writes besides stdout: the rows (--output), the
// checkpoint and the summary. Their paths are resolved together before any
// of them is opened, read or truncated, so that a run whose files meet is
// refused with nothing touched:
//
//  - No two of them may be the same file: existing files are compared by
//    device and inode (a symbolic link or a second hard link names its
//    target), files still to be made by their absolute path with the links
//    of their last component followed. stdout counts as the rows file when
//    there is no --output and it is a regular file. Files that are not
//    regular (a terminal, a pipe, /dev/null) may be shared.
//  - The checkpoint is a regular file or none; the folders the checkpoint
//    and the summary are replaced in must exist and be writable.
//
// A scan of a list (--numbers) adds the file it reads to them: none of the
// others may be it (stdin counts as that file when the list is "-" and
// stdin is a regular file), and it must exist, be readable and be no
// folder.
//
// A regular file is replaced atomically: the new bytes go to a file made
// beside it with O_CREAT|O_EXCL|O_NOFOLLOW under an unpredictable name,
// with the old file's permissions, are synced and renamed over it; a
// symbolic link keeps pointing at the file it named. A path that names a
// file of another kind (a FIFO, a device, /dev/stdout on a pipe) is opened
// and written in place, never replaced.
//
// The rows file is opened once for the whole run and, when it is a regular
// file, locked (flock, exclusive): a second run on the same rows file is
// refused as "in use" before it changes a byte. The checkpoint needs no
// lock of its own: it is only written by the run that holds its rows file.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace headless {

/// The paths a run was given; none for a file it does not write.
struct RunPaths {
  std::optional<std::string> output;
  std::optional<std::string> checkpoint;
  std::optional<std::string> summary;
  std::optional<std::string> input;  ///< the numbers read (--numbers); "-" is stdin
};

/// Refuses paths that name the same file, a checkpoint that is no regular
/// file, a checkpoint or summary whose folder cannot take a new file, and
/// an input that cannot be read.
/// Returns the problem, naming the options and paths involved.
[[nodiscard]] std::optional<std::string> CheckRunPaths(const RunPaths& paths);

/// The rows file of a run: open for writing from before the first check of
/// its bytes to the run's end, and locked against other runs.
class RowsFile {
 public:
  RowsFile() = default;
  RowsFile(const RowsFile&) = delete;
  RowsFile& operator=(const RowsFile&) = delete;
  ~RowsFile();

  /// Opens `path` without truncating it, creating it when it is missing,
  /// for appending when `append`, readable too when `readable` (a
  /// checkpoint's rows are read back), and takes the lock when it is a
  /// regular file. Returns the problem: it cannot be opened, or another run
  /// holds it.
  [[nodiscard]] std::optional<std::string> open(const std::string& path, bool append,
                                                bool readable);
  /// Removes the file again if this run created it, for a run refused before
  /// it wrote anything.
  void discard();

  [[nodiscard]] int fd() const { return fd_; }
  [[nodiscard]] bool isOpen() const { return fd_ >= 0; }
  [[nodiscard]] bool regular() const { return regular_; }
  /// Bytes in the file when it was opened.
  [[nodiscard]] std::uint64_t size() const { return size_; }

 private:
  int fd_ = -1;
  bool regular_ = false;
  bool created_ = false;  ///< this run made the file
  std::uint64_t size_ = 0;
  std::string path_;
};

/// Removes the new files a run killed while replacing `path` left beside
/// it: regular files of this user named as ReplaceFile names them. Only a
/// run that holds the file's rows file calls this for its checkpoint, so no
/// other run is writing one of them.
void RemoveLeftReplacements(const std::string& path);

/// Writes `text` to `path`: a regular file (or none) is replaced
/// atomically, any other kind of file written in place. Returns the
/// problem, if any; a failed replacement leaves the old file and no
/// temporary file behind, except that a failed sync of the folder after
/// the rename is reported with the new file in place.
[[nodiscard]] std::optional<std::string> ReplaceFile(const std::string& path,
                                                     const std::string& text);

}  // namespace headless
