#pragma once
// The run and its stop request: Pop, InitialState, PauseRun, the whole of
// what the rest of the program calls in scan/. The window's buttons, keys
// and mode list that start and pause a run live in window/Behaviour.h. How
// a run flows, number by number, and how it ends: README.md next to this
// file.

#include <cstddef>

#include "scan/RunEnd.h"

namespace ui {
class Form1;
}

namespace scan {

/// A row's residue text is stored up to this many characters. Every residue
/// is still computed and tested; those that no longer fit are only counted,
/// and the stored text ends with a note of how many were left out (see
/// ResidueText in ScanRun.h). An extreme LogB multiplier could otherwise
/// build gigabytes of text for a single number. The window sizes its row box
/// by it.
inline constexpr std::size_t kMaxResidueText = 100000;

/// The scan run over the range of txStart and txEnd. Paints the status box
/// for a refused or failed run and returns how the run ended.
[[nodiscard]] RunEnd Pop(ui::Form1& form);
/// Prepares a run: Timer1 on, one clock tick, fresh-run labels and start tick
/// or the resume point.
void InitialState(ui::Form1& form);
/// Requests a stop after the current number (the second button, Esc, a range
/// edit during a run, the headless Ctrl+C).
void PauseRun(ui::Form1& form);

}  // namespace scan
