#pragma once
// Runs the built program as `corvanictest scan ARGS...` in a child process
// and collects its exit status, stdout and stderr, for the end-to-end tests
// of the scan command.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace headlesstest {

struct ScanResult {
  int status = -1;        ///< exit status; 128 + the signal when a signal ended it
  bool timedOut = false;  ///< killed after the time limit
  std::string out;        ///< stdout
  std::string err;        ///< stderr
};

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// Runs the scan command with `args`. With `interruptAfter` above zero,
/// Ctrl+C (SIGINT) is sent that long after the start if the program still
/// runs. A program that has not ended after `limit` is killed.
inline ScanResult RunScan(const std::vector<std::string>& args,
                          std::chrono::milliseconds interruptAfter = std::chrono::milliseconds(0),
                          std::chrono::seconds limit = std::chrono::seconds(30)) {
  char outPath[] = "/tmp/corvanic-scan-outXXXXXX";
  char errPath[] = "/tmp/corvanic-scan-errXXXXXX";
  const int outFd = mkstemp(outPath);
  const int errFd = mkstemp(errPath);
  const pid_t child = fork();
  if (child == 0) {
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    std::vector<std::string> words = {CORVANIC_PROGRAM, "scan"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  ScanResult result;
  int wstatus = 0;
  const auto began = std::chrono::steady_clock::now();
  bool interrupted = false;
  while (waitpid(child, &wstatus, WNOHANG) != child) {
    const auto now = std::chrono::steady_clock::now();
    if (!interrupted && interruptAfter.count() > 0 && now - began >= interruptAfter) {
      kill(child, SIGINT);
      interrupted = true;
    }
    if (now - began > limit) {
      kill(child, SIGKILL);
      waitpid(child, &wstatus, 0);
      result.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  close(outFd);
  close(errFd);
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  result.out = ReadWholeFile(outPath);
  result.err = ReadWholeFile(errPath);
  unlink(outPath);
  unlink(errPath);
  return result;
}

}  // namespace headlesstest
