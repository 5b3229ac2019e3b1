// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target for the sampling texts: the fuzz input fills txLogx,
// txCubeRoot, txExp and txLogB (in that order, separated by line feeds) and
// one single-number run of the window tests a fixed number with the Fermat
// test off, so every number reaches the LogB and Root sampling. The first
// byte picks the number and which samplings are on.
//
// The run must end with the number filed in exactly one of lsPrimes and
// lsComp, or with a clear message in txErr; its row stays within the stored
// residue cap. Only a crash, a sanitizer report or a broken rule is a
// finding; an error report of the run is a documented outcome.
//
// The work per input is bounded in two ways. The yielding loops (the LogB
// residues, the factor report and its trial division) meet the platform's
// yield, which after a budget first requests a stop and then raises an error
// at every yield, so each loop gives up. The Root window does not yield, so
// an input whose window would hold more than kMaxRootDivisors divisors is run
// with Root off instead.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/NumberText.h"
#include "platform/Platform.h"
#include "platform/RunError.h"
#include "scan/ScanRun.h"
#include "ui/Form1.h"
#include "window/Behaviour.h"

namespace {

using platform::ErrorKind;
using platform::RunError;

constexpr std::uint64_t kStopAfterYields = 20000;
constexpr std::uint64_t kFailAfterYields = 40000;
constexpr double kMaxRootDivisors = 100000;
constexpr const char* kBudgetText = "fuzz budget spent";

void Check(bool condition) {
  if (!condition) std::abort();
}

class FuzzPlatform final : public platform::Platform {
 public:
  void yield() override {
    ++yields;
    if (yields > kFailAfterYields) throw RunError(ErrorKind::OutOfRange, kBudgetText);
    if (yields > kStopAfterYields && form != nullptr) form->state.stopRequested = true;
  }
  void repaintNow() override {}
  void messageBox(const std::string&, const std::string&, platform::MessageIcon) override {}
  void endProgram() override { Check(false); }  // nothing here may end the program
  std::int32_t tickCount() override { return 0; }
  int textWidth(const std::string& text) override { return static_cast<int>(text.size()) * 7; }
  int scrollBarWidth() override { return 17; }
  const platform::NumberFormat& numberFormat() const override { return format; }

  ui::Form1* form = nullptr;
  std::uint64_t yields = 0;
  platform::NumberFormat format;
};

/// A leading value, or 0 where the scan's statement would fail and keep
/// its first-number value (0).
double LeadingOrZero(std::string_view text) {
  try {
    return platform::LeadingValue(text);
  } catch (const RunError&) {
    return 0;
  }
}

/// How many divisors the Root window of n would hold at the first number of
/// a run, worked out as the scan does; infinity when it cannot be bounded.
double RootDivisors(double n, std::string_view window, std::string_view exp) {
  const double v = LeadingOrZero(exp);
  double root = 0;
  if (v != 0) {
    const double p = std::pow(n, 1 / v);
    if (std::isfinite(p)) root = std::floor(p);
  }
  const std::size_t dash = window.find('-');
  const std::string_view lower = dash == std::string_view::npos ? "" : window.substr(0, dash);
  const std::string_view upper = dash == std::string_view::npos ? window : window.substr(dash + 1);
  double low = std::floor(LeadingOrZero(lower) * root);
  double high = std::floor(LeadingOrZero(upper) * root);
  if (!std::isfinite(low) || !std::isfinite(high)) return INFINITY;
  if (low == 0) low = root;
  if (high == 0) high = root;
  if (std::fabs(low) > 1e15 || std::fabs(high) > 1e15) return INFINITY;
  return high >= low ? high - low + 1 : 0;
}

constexpr const char* kNumbers[] = {
    "341",         "75361",         "1000003",     "25",  "2147483659",
    "1000000000039", "999999999999999999999999999", "561", "97",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 4096) return 0;
  const std::uint8_t selector = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string fields[4] = {"^2", ".75-1.25", "3", "5"};  // txLogx, txCubeRoot, txExp, txLogB
  for (std::string& field : fields) {
    const std::size_t end = rest.find('\n');
    field.assign(rest.substr(0, end));
    if (end == std::string_view::npos) {
      rest = {};
      break;
    }
    rest.remove_prefix(end + 1);
  }

  const std::string number = kNumbers[selector % std::size(kNumbers)];
  const bool logOn = (selector & 0x40) == 0;
  bool rootOn = (selector & 0x80) != 0;
  if (rootOn && !(RootDivisors(std::stod(number), fields[1], fields[2]) <= kMaxRootDivisors)) {
    rootOn = false;
  }

  FuzzPlatform host;
  ui::Form1 form(host);
  host.form = &form;
  const window::Behaviour behaviour(form);
  form.ckFermat.setChecked(false);
  form.ckLog.setChecked(logOn);
  form.ckCube.setChecked(rootOn);
  form.txLogx.setText(fields[0]);
  form.txCubeRoot.setText(fields[1]);
  form.txExp.setText(fields[2]);
  form.txLogB.setText(fields[3]);
  form.txStart.setText(number);
  form.txEnd.setText("");
  form.Command1.click();

  const ui::FormRunState& s = form.state;
  Check(!s.isRunning && !s.stopRequested && !form.Timer1.timerEnabled());
  const int filed = form.lsPrimes.listCount() + form.lsComp.listCount();
  const std::string& status = form.txErr.text();
  if (status.starts_with("Error:\r\n")) {
    // A run error: a message after the line break, and nothing half-filed.
    Check(status.size() > 8 && filed <= 1);
  } else {
    Check(filed == 1);
    const platform::ListBox& list = form.lsPrimes.listCount() == 1 ? form.lsPrimes : form.lsComp;
    const std::string& row = list.list(0);
    Check(row.starts_with(number + "   :   "));
    // The stored residues stay within the cap, plus the note on the rest.
    Check(row.size() <= number.size() + 7 + scan::kMaxResidueText + 64);
    const std::string& verdict = form.lbPrimeCnt.caption();
    Check(verdict == (list.name() == "lsPrimes" ? "Prime" : "Composite"));
  }
  if (logOn && (s.testedCount == 1)) {
    Check(form.lbLogR.caption().empty() || form.lbLogR.caption().starts_with("< "));
  }
  Check(form.lsPseudo.listCount() <= 1 && s.pseudoCount <= 1);
  return 0;
}
