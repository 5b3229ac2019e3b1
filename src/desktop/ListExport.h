// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Rows out of the window: the texts that the lists' context menu copies and
// saves, and the file writing behind "Save as...".
//
// One list's rows are plain text, one row a line. "All lists" are the five
// result lists in the scan command's row format, `<list>\t<row>` with the
// names that `corvanictest scan` prints (primes, composites, ignored,
// resistant, pseudoprimes), in the order the rows were filed, so that the
// rows of a run that the lists still hold whole are the bytes that the scan
// command writes for the same range and options. A file ends every line
// with a line feed; the clipboard gets the same text without the last one,
// as Ctrl+C and a drag give the selected rows.

#include <QString>

#include <array>
#include <functional>
#include <string>
#include <utility>

#include "platform/Controls.h"

class QWidget;

namespace ui {
class Form1;
}

namespace desktop {

/// A result list with the name that the scan command gives its rows.
struct NamedList {
  const char* name;
  const platform::ListBox* list;
};

/// The window's five result lists, in the scan command's order of names.
[[nodiscard]] std::array<NamedList, 5> ResultLists(const ui::Form1& form);
/// The name of a result list's rows; null for another list (the Timer table).
[[nodiscard]] const char* ResultListName(const ui::Form1& form, const platform::ListBox& list);

/// Every row of a list, each ended by a line feed.
[[nodiscard]] std::string RowsFileText(const platform::ListBox& list);
/// The rows of all result lists as `<list>\t<row>` lines in filing order,
/// each ended by a line feed.
[[nodiscard]] std::string AllListsFileText(const ui::Form1& form);
/// A file text for the clipboard: the last line feed taken off.
[[nodiscard]] QString ClipboardText(const std::string& fileText);

/// Writes `bytes` to `path` whole or not at all: a file already there is
/// replaced only once the new one is complete. On failure returns false
/// with the reason in `error`.
[[nodiscard]] bool SaveRowsFile(const QString& path, const std::string& bytes, QString& error);

/// Asks where to save: the dialog's title and the suggested file name;
/// returns the chosen path, empty when the user cancels. A file dialog by
/// default; the tests put their own here (ScopedSavePrompt).
using SavePrompt = std::function<QString(QWidget* parent, const QString& title, const QString& suggested)>;
[[nodiscard]] SavePrompt& SavePathPrompt();

/// Puts a save prompt in place for its lifetime.
class ScopedSavePrompt {
 public:
  explicit ScopedSavePrompt(SavePrompt prompt) : previous_(std::move(SavePathPrompt())) {
    SavePathPrompt() = std::move(prompt);
  }
  ~ScopedSavePrompt() { SavePathPrompt() = std::move(previous_); }
  ScopedSavePrompt(const ScopedSavePrompt&) = delete;
  ScopedSavePrompt& operator=(const ScopedSavePrompt&) = delete;

 private:
  SavePrompt previous_;
};

}  // namespace desktop
