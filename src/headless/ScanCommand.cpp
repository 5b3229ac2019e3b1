// `corvanictest scan`: the same window and the same run as the desktop, with
// no display. The options are put into the window's controls through the
// setters the user's actions use, so their handlers run; then Test is
// pressed. Rows are printed as the lists receive them.

#include "headless/ScanCommand.h"

#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "headless/HeadlessPlatform.h"
#include "headless/ScanOptions.h"
#include "platform/NumberText.h"
#include "scan/RunEnd.h"
#include "ui/Form1.h"
#include "window/Behaviour.h"
#include "window/OptionHandlers.h"

namespace headless {

namespace {

constexpr int kExitDone = 0;
constexpr int kExitRunError = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

/// Rows collected in a large buffer and written in big blocks.
class RowOutput {
 public:
  explicit RowOutput(std::FILE* file) : file_(file) { buffer_.reserve(kBlock + 4096); }
  ~RowOutput() { flush(); }
  RowOutput(const RowOutput&) = delete;
  RowOutput& operator=(const RowOutput&) = delete;

  void row(std::string_view list, std::string_view text) {
    buffer_.append(list);
    buffer_.push_back('\t');
    buffer_.append(text);
    buffer_.push_back('\n');
    if (buffer_.size() >= kBlock) flush();
  }
  void flush() {
    if (buffer_.empty()) return;
    if (beforeWrite) beforeWrite();
    std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
    std::fflush(file_);
    buffer_.clear();
  }
  std::function<void()> beforeWrite;  ///< clears the progress line on a shared terminal

 private:
  static constexpr std::size_t kBlock = 1 << 20;
  std::FILE* file_;
  std::string buffer_;
};

/// One result list as the command names it, with its row count.
struct ListOutput {
  platform::ListBox* list;
  const char* name;
  std::uint64_t rows = 0;
};

void ApplyOptions(ui::Form1& form, const ScanOptions& options) {
  // txEnd's handler may uncheck ckCertify, so the range goes in first.
  form.txStart.setText(options.start);
  form.txEnd.setText(options.end);
  form.ckBase6.setChecked(!options.noBase6);
  form.ckFermat.setChecked(!options.noFermat);
  if (options.mode) form.cbCorvanic.setListIndex(*options.mode);
  if (options.bases) form.txBases.setText(*options.bases);
  form.ckLog.setChecked(!options.noLogb);
  if (options.logb) form.txLogB.setText(*options.logb);
  if (options.logx) form.txLogx.setText(*options.logx);
  form.ckCube.setChecked(options.root);
  if (options.exp) form.txExp.setText(*options.exp);
  if (options.window) form.txCubeRoot.setText(*options.window);
  form.ckCertify.setChecked(options.certify);
}

std::string ResumeCommand(const std::string& program, const ScanOptions& options,
                          const ui::Form1& form) {
  std::string line = ShellQuote(program) + " scan";
  for (const std::string& word : OptionArguments(options)) line += " " + ShellQuote(word);
  const std::string start = form.state.resumeN.toText();
  const std::string end = form.state.endN.toText();
  // A number that reads like an option goes after "--".
  if (start.starts_with('-') || end.starts_with('-')) line += " --";
  line += " " + ShellQuote(start) + " " + ShellQuote(end);
  return line;
}

}  // namespace

int ExitStatus(const scan::RunEnd& end) {
  if (end.isError()) return kExitRunError;
  if (end.isStopped()) return kExitInterrupted;
  return kExitDone;
}

int RunScanCommand(int argc, char** argv) {
  const std::string program = argc > 0 ? argv[0] : "corvanictest";
  std::vector<std::string> args;
  for (int i = 2; i < argc; ++i) args.emplace_back(argv[i]);

  ScanOptions options;
  if (const auto problem = ParseScanOptions(args, options)) {
    std::fprintf(stderr, "%s scan: %s\nTry '%s scan --help' for more information.\n",
                 program.c_str(), problem->c_str(), program.c_str());
    return kExitUsage;
  }
  if (options.action == ScanAction::Help) {
    std::fputs(ScanUsage(program).c_str(), stdout);
    return kExitDone;
  }
  if (options.action == ScanAction::Version) {
    std::printf("corvanictest %s\n", CORVANIC_VERSION);
    return kExitDone;
  }
  if (options.certify && window::TooLongToCertify(options.end)) {
    std::fprintf(stderr, "%s scan: %s\n", program.c_str(),
                 std::string(window::kCertifyLimitHint).c_str());
    return kExitUsage;
  }

  HeadlessPlatform host;
  ui::Form1 form(host);
  host.attach(form);
  const window::Behaviour behaviour(form);
  ApplyOptions(form, options);

  RowOutput out(stdout);
  std::vector<ListOutput> lists = {{&form.lsPrimes, "primes"},
                                   {&form.lsComp, "composites"},
                                   {&form.lsMissed, "ignored"},
                                   {&form.lsResistant, "resistant"},
                                   {&form.lsPseudo, "pseudoprimes"}};
  for (ListOutput& entry : lists) {
    entry.list->observer = [&out, &entry, quiet = options.quiet](platform::Change change) {
      if (change != platform::Change::RowAppended) return;
      ++entry.rows;
      if (!quiet) out.row(entry.name, entry.list->list(entry.list->listCount() - 1));
    };
  }
  if (!options.quiet) {
    form.lbPrimeCnt.observer = [&out, &form](platform::Change change) {
      if (change != platform::Change::Caption) return;
      const std::string& caption = form.lbPrimeCnt.caption();
      if (caption == "Prime" || caption == "Composite") out.row("verdict", caption);
    };
  }

  const std::uint64_t testedBefore = form.state.testedCount;
  const auto began = HeadlessPlatform::Clock::now();
  auto elapsedSeconds = [&] {
    return std::chrono::duration<double>(HeadlessPlatform::Clock::now() - began).count();
  };
  bool progressShown = false;
  if (isatty(STDERR_FILENO)) {
    host.onProgress = [&] {
      const double seconds = elapsedSeconds();
      const double tested = static_cast<double>(form.state.testedCount - testedBefore);
      std::fprintf(stderr, "\r%s  tested %.0f  %.0f/s\x1b[K", form.state.curN.toText().c_str(),
                   tested, seconds > 0 ? tested / seconds : 0.0);
      progressShown = true;
    };
    out.beforeWrite = [&] {
      if (progressShown && isatty(STDOUT_FILENO)) {
        std::fputs("\r\x1b[K", stderr);
        progressShown = false;
      }
    };
  }
  host.onEnd = [&] { out.flush(); };

  HeadlessPlatform::CatchInterrupt();
  form.Command1.click();
  HeadlessPlatform::ReleaseInterrupt();
  const double seconds = elapsedSeconds();
  out.flush();
  if (progressShown) std::fputs("\r\x1b[K", stderr);

  const scan::RunEnd end = behaviour.lastRunEnd().value_or(scan::RunEnd{});
  if (end.isError()) {
    std::fprintf(stderr, "Error: %s\n", end.message.c_str());
    return ExitStatus(end);
  }
  if (end.isStopped()) {
    if (form.state.resumeN > form.state.endN) {
      std::fputs("Interrupted after the last number; nothing is left to scan.\n", stderr);
    } else {
      std::fprintf(stderr, "Interrupted. To continue:\n  %s\n",
                   ResumeCommand(program, options, form).c_str());
    }
    return ExitStatus(end);
  }

  const std::uint64_t tested = form.state.testedCount - testedBefore;
  std::fprintf(stderr,
               "%" PRIu64 " numbers tested; rows: %" PRIu64 " primes, %" PRIu64
               " composites, %" PRIu64 " ignored, %" PRIu64 " resistant, %" PRIu64
               " pseudoprimes; %.3f s, %.0f numbers/s\n",
               tested, lists[0].rows, lists[1].rows, lists[2].rows, lists[3].rows, lists[4].rows,
               seconds, seconds > 0 ? static_cast<double>(tested) / seconds : 0.0);
  return ExitStatus(end);
}

}  // namespace headless
