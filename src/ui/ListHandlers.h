// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Behaviour of the result lists beyond receiving rows: Ctrl+A, the row box,
// the reset of every result, and the horizontal extents.

namespace platform {
class ListBox;
}

namespace ui {
class Form1;

/// Character key in lsPrimes, lsPseudo, lsResistant or lsMissed: Ctrl+A (1)
/// selects every row; lsPrimes also shows its current row in txSelect.
void List_KeyPress(Form1& form, platform::ListBox& list, int keyAscii);
/// Click in lsPseudo or lsResistant: the current row's text into txSelect.
void ShowCurrentRow(Form1& form, platform::ListBox& list);
/// Resets the results, counters and displays of a run.
void ClearResults(Form1& form);
/// Refits the horizontal extents of lsPrimes, lsComp and lsPseudo to their
/// newest rows.
void FitListWidths(Form1& form);

}  // namespace ui
