// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs the built program in a child process and collects its exit status,
// stdout and stderr, for the end-to-end tests of the program and its scan
// command: with a chosen environment, stdout to a file, to /dev/full or
// closed, and signals sent from outside at chosen moments.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace headlesstest {

/// In a forked child: becomes `corvanictest scan ARGS` with the child's
/// environment, and dies with the test that forked it.
[[noreturn]] inline void ExecScan(const std::vector<std::string>& args) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  std::vector<std::string> words = {CORVANIC_PROGRAM, "scan"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

struct ScanResult {
  int status = -1;        ///< exit status; 128 + the signal when a signal ended it
  bool timedOut = false;  ///< killed after the time limit
  bool outputWhileRunning = false;  ///< stdout had something before the program ended
  std::string out;        ///< stdout
  std::string err;        ///< stderr
};

enum class Stdout { File, Full, Closed };

struct RunOptions {
  /// Signals sent from outside, each that long after the first output on
  /// stdout if the program still runs. After SIGSTOP the next is sent once
  /// it has stopped.
  std::vector<std::pair<std::chrono::milliseconds, int>> signals;
  std::chrono::seconds limit{30};  ///< killed after this
  std::vector<std::string> set;    ///< NAME=VALUE added to the environment
  std::vector<std::string> unset;  ///< names taken out of the environment
  Stdout out = Stdout::File;
};

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// Runs `argv` (argv[0] is the program file) under `options`.
inline ScanResult RunCommand(std::vector<std::string> words, const RunOptions& options = {}) {
  char outPath[] = "/tmp/corvanic-scan-outXXXXXX";
  char errPath[] = "/tmp/corvanic-scan-errXXXXXX";
  const int outFd = mkstemp(outPath);
  const int errFd = mkstemp(errPath);

  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool drop = false;
    for (const std::string& gone : options.unset) drop = drop || gone == name;
    for (const std::string& added : options.set) drop = drop || added.starts_with(name + "=");
    if (!drop) env.push_back(entry);
  }
  env.insert(env.end(), options.set.begin(), options.set.end());

  const pid_t child = fork();
  if (child == 0) {
    // A test that dies leaves no scan behind (some scan ranges that a test
    // stops itself would otherwise run, and write rows, for hours).
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (options.out == Stdout::File) {
      dup2(outFd, STDOUT_FILENO);
    } else if (options.out == Stdout::Full) {
      const int full = open("/dev/full", O_WRONLY);
      dup2(full, STDOUT_FILENO);
      close(full);
    } else {
      close(STDOUT_FILENO);
    }
    dup2(errFd, STDERR_FILENO);
    close(outFd);
    close(errFd);
    std::vector<char*> argv, envp;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  ScanResult result;
  int wstatus = 0;
  const auto began = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point firstOutput;
  std::size_t sent = 0;
  while (waitpid(child, &wstatus, WNOHANG) != child) {
    const auto now = std::chrono::steady_clock::now();
    if (!result.outputWhileRunning) {
      struct stat info {};
      if (fstat(outFd, &info) == 0 && info.st_size > 0) {
        result.outputWhileRunning = true;
        firstOutput = now;
      }
    }
    while (result.outputWhileRunning && sent < options.signals.size() &&
           now - firstOutput >= options.signals[sent].first) {
      const int signal = options.signals[sent++].second;
      kill(child, signal);
      // Signals sent while it is stopped all wait for SIGCONT together.
      if (signal == SIGSTOP) waitpid(child, &wstatus, WUNTRACED);
    }
    if (now - began > options.limit) {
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

/// Runs the program with `words` after its name.
inline ScanResult RunProgram(const std::vector<std::string>& words, const RunOptions& options = {}) {
  std::vector<std::string> all = {CORVANIC_PROGRAM};
  all.insert(all.end(), words.begin(), words.end());
  return RunCommand(all, options);
}

/// Runs `corvanictest scan ARGS...`.
inline ScanResult RunScan(const std::vector<std::string>& args, const RunOptions& options = {}) {
  std::vector<std::string> all = {"scan"};
  all.insert(all.end(), args.begin(), args.end());
  return RunProgram(all, options);
}

/// The command line that stderr gives to continue an interrupted run, or "".
inline std::string ResumeLine(const std::string& err) {
  static constexpr std::string_view kLead = "To continue:\n  ";
  const std::size_t at = err.find(kLead);
  if (at == std::string::npos) return "";
  const std::size_t begin = at + kLead.size();
  return err.substr(begin, err.find('\n', begin) - begin);
}

/// Runs a command line as the user would paste it, with bash.
inline ScanResult RunShellLine(const std::string& line, const RunOptions& options = {}) {
  return RunCommand({"/bin/bash", "-c", line}, options);
}

}  // namespace headlesstest
