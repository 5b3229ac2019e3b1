// The output path of the scan command: what a flush writes, and how a
// failed write ends the program.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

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

// A closed pipe while SIGPIPE is ignored (the command's own tests cover
// /dev/full, a closed stdout and the default SIGPIPE): the quiet end that
// SIGPIPE would have given.
TEST(RowWriter, AClosedPipeEndsQuietly) {
  EXPECT_EXIT(
      {
        int ends[2];
        if (pipe(ends) != 0) std::abort();
        close(ends[0]);
        signal(SIGPIPE, SIG_IGN);
        headless::RowWriter out(ends[1]);
        out.row("primes", "2   :   ");
        out.flushAll();
        std::exit(0);
      },
      testing::ExitedWithCode(141), "^$");
}

}  // namespace
