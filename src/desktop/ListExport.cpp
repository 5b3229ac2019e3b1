// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/ListExport.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdint>
#include <limits>

#include "ui/Form1.h"

namespace desktop {

// Turns the rows of the form's list boxes into text and writes such text to disk. ResultLists is
// the one table of names and lists, which the name lookup searches and the merged text walks; its
// pointers lead into the form, so the form must outlive them. The clipboard and file paths start
// from the same finished string. The path comes from a replaceable prompt, whose default remembers
// the last folder used.
std::array<NamedList, 5> ResultLists(const ui::Form1& form) {
  return {{{"primes", &form.lsPrimes},
           {"composites", &form.lsComp},
           {"ignored", &form.lsMissed},
           {"resistant", &form.lsResistant},
           {"pseudoprimes", &form.lsPseudo}}};
}

const char* ResultListName(const ui::Form1& form, const platform::ListBox& list) {
  for (const NamedList& named : ResultLists(form)) {
    // Matched by address, so a copy of a result list has no name here.
    if (named.list == &list) return named.name;
  }
  return nullptr;
}

std::string RowsFileText(const platform::ListBox& list) {
  std::size_t bytes = 0;
  for (int row = 0; row < list.listCount(); ++row) bytes += list.list(row).size() + 1;
  std::string text;
  text.reserve(bytes);
  for (int row = 0; row < list.listCount(); ++row) {
    text += list.list(row);
    text += '\n';
  }
  return text;
}

std::string AllListsFileText(const ui::Form1& form) {
  const std::array<NamedList, 5> lists = ResultLists(form);
  std::array<int, 5> next{};  // each list's first row not yet written
  std::size_t bytes = 0;
  for (const NamedList& named : lists) {
    for (int row = 0; row < named.list->listCount(); ++row) {
      // The 2 counts the tab and the line feed, as "primes" with row "7" takes 6 + 1 + 2 = 9
      // bytes.
      bytes += std::char_traits<char>::length(named.name) + named.list->list(row).size() + 2;
    }
  }
  std::string text;
  text.reserve(bytes);
  // Each list's rows are in filing order already: merge them by the
  // oldest row at the head of each.
  for (;;) {
    std::size_t pick = lists.size();
    std::uint64_t oldest = std::numeric_limits<std::uint64_t>::max();
    for (std::size_t i = 0; i < lists.size(); ++i) {
      if (next[i] >= lists[i].list->listCount()) continue;
      const std::uint64_t serial = lists[i].list->filingSerial(next[i]);
      // The first list with rows left is taken whatever its serial; after that only a smaller one
      // wins. Heads 4, 2 and 7 pick the 2, and equal serials go to the earlier list.
      if (pick == lists.size() || serial < oldest) {
        pick = i;
        oldest = serial;
      }
    }
    // No list had a row left, which also ends the loop at once when all are empty.
    if (pick == lists.size()) break;
    text += lists[pick].name;
    text += '\t';
    text += lists[pick].list->list(next[pick]++);
    text += '\n';
  }
  return text;
}

QString ClipboardText(const std::string& fileText) {
  // Only one line feed goes: "a\n\n" keeps its first, so an empty last row survives.
  const std::size_t size = !fileText.empty() && fileText.back() == '\n' ? fileText.size() - 1 : fileText.size();
  return QString::fromUtf8(fileText.data(), static_cast<qsizetype>(size));
}

bool SaveRowsFile(const QString& path, const std::string& bytes, QString& error) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    error = file.errorString();
    return false;
  }
  if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
    error = file.errorString();
    // Drops the partial data, so a file already at the path stays as it was.
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) {
    error = file.errorString();
    return false;
  }
  return true;
}

namespace {

/// The folder that the last save went to, for the next dialog.
QString& LastFolder() {
  static QString folder = QDir::homePath();
  return folder;
}

QString AskWithDialog(QWidget* parent, const QString& title, const QString& suggested) {
  const QString path = QFileDialog::getSaveFileName(
      parent, title, QDir(LastFolder()).filePath(suggested),
      QStringLiteral("Text files (*.txt);;All files (*)"));
  // A cancelled dialog leaves the remembered folder alone.
  if (!path.isEmpty()) LastFolder() = QFileInfo(path).absolutePath();
  return path;
}

}  // namespace

SavePrompt& SavePathPrompt() {
  static SavePrompt prompt = AskWithDialog;
  return prompt;
}

}  // namespace desktop
