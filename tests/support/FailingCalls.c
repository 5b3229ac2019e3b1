// SPDX-License-Identifier: GPL-3.0-or-later
/* Makes one chosen call of the program fail, for the tests of how the scan
 * command meets failed writes. Preloaded into the program under test
 * (LD_PRELOAD), never linked into it; driven by the environment:
 *
 *   CORVANIC_FAIL_CALL   open, write, fsync, rename or close
 *   CORVANIC_FAIL_PATH   a pattern (fnmatch, '*' matches '/' too) of the path
 *                        the call works on: the path opened, the old name of
 *                        a rename, the file an fd is open on (fsync of a
 *                        folder's fd matches the folder's path)
 *   CORVANIC_FAIL_NTH    which matching call fails, from 1 (default 1); the
 *                        calls before and after it work
 *   CORVANIC_FAIL_ERRNO  the error it fails with: EIO, ENOSPC, EDQUOT,
 *                        EACCES, EROFS, EPERM, EINVAL or a number (default
 *                        EIO)
 *   CORVANIC_FAIL_SHORT  1: the chosen write hands over only the first half
 *                        of its bytes (as a file system that fills up does),
 *                        and the next matching write fails
 *   CORVANIC_FAIL_LOG    a file that gets "loaded" when the library starts
 *                        and "<call> <path>" when the call fails
 *
 * A failed open, write, fsync or rename does nothing; a failed close closes
 * the descriptor (as the kernel does) and then reports the error. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum Call { kNone, kOpen, kWrite, kFsync, kRename, kClose };

static enum Call chosen = kNone;
static const char* pattern = NULL;
static long nth = 1;
static int short_write = 0;
static int error_code = EIO;
static const char* log_path = NULL;
static long seen = 0; /* matching calls so far */

static int (*real_open)(const char*, int, ...);
static int (*real_open64)(const char*, int, ...);
static int (*real_openat)(int, const char*, int, ...);
static ssize_t (*real_write)(int, const void*, size_t);
static int (*real_fsync)(int);
static int (*real_fdatasync)(int);
static int (*real_rename)(const char*, const char*);
static int (*real_close)(int);

static void* Next(const char* name) { return dlsym(RTLD_NEXT, name); }

static void Resolve(void) {
  if (real_close != NULL) return;
  real_open = (int (*)(const char*, int, ...))Next("open");
  real_open64 = (int (*)(const char*, int, ...))Next("open64");
  real_openat = (int (*)(int, const char*, int, ...))Next("openat");
  real_write = (ssize_t(*)(int, const void*, size_t))Next("write");
  real_fsync = (int (*)(int))Next("fsync");
  real_fdatasync = (int (*)(int))Next("fdatasync");
  real_rename = (int (*)(const char*, const char*))Next("rename");
  real_close = (int (*)(int))Next("close");
}

static void Log(const char* what, const char* path) {
  if (log_path == NULL) return;
  const int fd = real_open(log_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char line[4200];
  const int n = snprintf(line, sizeof line, "%s%s%s\n", what, path ? " " : "", path ? path : "");
  if (n > 0) real_write(fd, line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
  real_close(fd);
}

static int ErrorNamed(const char* text) {
  static const struct {
    const char* name;
    int value;
  } kNames[] = {{"EIO", EIO},     {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT}, {"EACCES", EACCES},
                {"EROFS", EROFS}, {"EPERM", EPERM},   {"EINVAL", EINVAL}};
  for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i) {
    if (strcmp(text, kNames[i].name) == 0) return kNames[i].value;
  }
  const int value = atoi(text);
  return value > 0 ? value : EIO;
}

__attribute__((constructor)) static void Start(void) {
  Resolve();
  const char* call = getenv("CORVANIC_FAIL_CALL");
  static const char* const kCalls[] = {"", "open", "write", "fsync", "rename", "close"};
  for (int i = kOpen; call != NULL && i <= kClose; ++i) {
    if (strcmp(call, kCalls[i]) == 0) chosen = (enum Call)i;
  }
  pattern = getenv("CORVANIC_FAIL_PATH");
  if (pattern == NULL) chosen = kNone;
  const char* count = getenv("CORVANIC_FAIL_NTH");
  if (count != NULL && atol(count) > 0) nth = atol(count);
  const char* code = getenv("CORVANIC_FAIL_ERRNO");
  if (code != NULL) error_code = ErrorNamed(code);
  const char* half = getenv("CORVANIC_FAIL_SHORT");
  short_write = half != NULL && strcmp(half, "1") == 0;
  log_path = getenv("CORVANIC_FAIL_LOG");
  Log("loaded", NULL);
}

/* Which matching call this one is, from 1; 0 when it does not match. */
static long Count(enum Call call, const char* path) {
  if (call != chosen || path == NULL || fnmatch(pattern, path, 0) != 0) return 0;
  return __atomic_add_fetch(&seen, 1, __ATOMIC_SEQ_CST);
}

/* Whether this call, on `path`, is the one to fail. */
static int Fails(enum Call call, const char* path) { return Count(call, path) == nth; }

/* The file `fd` is open on, for matching; NULL when unknown. */
static const char* PathOf(int fd, char* into, size_t size) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, into, size - 1);
  if (n < 0) return NULL;
  into[n] = '\0';
  return into;
}

static int FdFails(enum Call call, int fd) {
  if (call != chosen) return 0;
  char path[4096];
  const char* name = PathOf(fd, path, sizeof path);
  if (!Fails(call, name)) return 0;
  Log(call == kFsync ? "fsync" : "close", name);
  return 1;
}

static int OpenFails(const char* path) {
  if (!Fails(kOpen, path)) return 0;
  Log("open", path);
  errno = error_code;
  return 1;
}

static mode_t ModeOf(int flags, va_list args) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(args, int) : 0;
}

int open(const char* path, int flags, ...) {
  Resolve();
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  if (OpenFails(path)) return -1;
  return real_open(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  Resolve();
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  if (OpenFails(path)) return -1;
  return real_open64(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
  Resolve();
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  if (OpenFails(path)) return -1;
  return real_openat(folder, path, flags, mode);
}

ssize_t write(int fd, const void* bytes, size_t size) {
  Resolve();
  if (chosen != kWrite) return real_write(fd, bytes, size);
  char path[4096];
  const char* name = PathOf(fd, path, sizeof path);
  const long call = Count(kWrite, name);
  if (short_write && call == nth && size > 1) {
    Log("short write", name);
    return real_write(fd, bytes, size / 2);
  }
  if (call != nth + short_write) return real_write(fd, bytes, size);
  Log("write", name);
  errno = error_code;
  return -1;
}

int fsync(int fd) {
  Resolve();
  if (FdFails(kFsync, fd)) {
    errno = error_code;
    return -1;
  }
  return real_fsync(fd);
}

int fdatasync(int fd) {
  Resolve();
  if (FdFails(kFsync, fd)) {
    errno = error_code;
    return -1;
  }
  return real_fdatasync(fd);
}

int rename(const char* from, const char* to) {
  Resolve();
  if (Fails(kRename, from)) {
    Log("rename", from);
    errno = error_code;
    return -1;
  }
  return real_rename(from, to);
}

int close(int fd) {
  Resolve();
  const int fails = FdFails(kClose, fd);
  const int result = real_close(fd);
  if (!fails) return result;
  errno = error_code;
  return -1;
}
