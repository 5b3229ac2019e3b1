// SPDX-License-Identifier: GPL-3.0-or-later
// The output path of the scan command: what a flush writes, and how a
// failed write ends the output.

#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <string>

#include "headless/RowWriter.h"
#include "headless/RunScan.h"

namespace {

/// A temporary file for the writer, read back after the writes.
class OutFile {
 public:
  OutFile() : fd_(mkstemp(path_)) {}
  ~OutFile() {
    close(fd_);
    unlink(path_);
  }
  int fd() const { return fd_; }
  std::string text() const { return headlesstest::ReadWholeFile(path_); }

 private:
  char path_[32] = "/tmp/corvanic-rowsXXXXXX";
  int fd_;
};

TEST(RowWriter, WritesWholeNumbersOnly) {
  OutFile file;
  headless::RowWriter out(file.fd(), 64);
  out.row("pseudoprimes", "341: ...");
  out.finishNumber();
  out.row("resistant", "561   :   3;");
  out.flushFinished();
  EXPECT_EQ(file.text(), "pseudoprimes\t341: ...\n");
  out.row("composites", "561   :   3;");
  out.finishNumber();
  EXPECT_EQ(file.text(), "pseudoprimes\t341: ...\n") << "less than a block waits";
  out.row("primes", std::string(60, '7'));  // a full block of finished rows goes out
  out.finishNumber();
  EXPECT_EQ(file.text(), "pseudoprimes\t341: ...\nresistant\t561   :   3;\ncomposites\t561   :   3;\n"
                         "primes\t" + std::string(60, '7') + "\n");
  out.row("verdict", "Prime");
  out.flushAll();
  EXPECT_TRUE(file.text().ends_with("\nverdict\tPrime\n"));
}

// A failed write is recorded, not ended on: the command turns it into its
// status (the command's own tests cover /dev/full, a closed stdout and the
// default SIGPIPE). Nothing after it is written, so no later row can follow
// a gap.
TEST(RowWriter, AFailedWriteIsRecordedAndEndsTheOutput) {
  struct Case {
    const char* name;
    int expected;
  };
  for (const Case& c : {Case{"closed pipe", EPIPE}, Case{"full device", ENOSPC}}) {
    SCOPED_TRACE(c.name);
    int fd = -1;
    int ends[2] = {-1, -1};
    if (c.expected == EPIPE) {
      ASSERT_EQ(pipe(ends), 0);
      close(ends[0]);
      fd = ends[1];
    } else {
      fd = open("/dev/full", O_WRONLY);
      ASSERT_GE(fd, 0);
    }
    const auto before = signal(SIGPIPE, SIG_IGN);
    int cleared = 0;
    {
      headless::RowWriter out(fd);
      out.beforeWrite = [&cleared] { ++cleared; };
      out.row("primes", "2   :   ");
      out.flushAll();
      ASSERT_TRUE(out.failure().has_value());
      EXPECT_EQ(*out.failure(), c.expected);
      const int clearedAtFailure = cleared;
      out.row("primes", "3   :   ");
      out.finishNumber();
      out.flushAll();
      out.sync();
      EXPECT_EQ(cleared, clearedAtFailure) << "no write is tried after the failure";
      EXPECT_EQ(*out.failure(), c.expected);
    }
    signal(SIGPIPE, before);
    close(fd);
  }
}

}  // namespace
