// SPDX-License-Identifier: GPL-3.0-or-later
// The context menu of the list widget: how rows leave the window besides
// Ctrl+A, Ctrl+C and a drag.
//
// Every list's menu has Copy (the selected rows, as Ctrl+C), Copy all and
// Save as... (all of its rows). The five result lists also have Copy all
// lists and Save all lists as..., in the scan command's row format
// (ListExport.h); the Timer table is not a result list and has not. An
// entry with nothing to copy is shown greyed. The menu opens at the mouse
// for the right button and at the current row for the Menu key and
// Shift+F10; it does not hold a running scan, but a file dialog does, as a
// message box does.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>

#include <algorithm>

#include "desktop/ListExport.h"
#include "desktop/ListView.h"
#include "ui/Form1.h"

namespace desktop {

namespace {

void AddEntry(QMenu* menu, ListView* view, const char* name, const QString& text, bool enabled,
              const std::function<void()>& act) {
  QAction* action = menu->addAction(text);
  action->setObjectName(QString::fromLatin1(name));
  action->setEnabled(enabled);
  QObject::connect(action, &QAction::triggered, view, act);
}

const ui::Form1& FormOf(const platform::ListBox& list) { return static_cast<const ui::Form1&>(*list.form()); }

}  // namespace

void ListView::openRowMenu(const QPoint& globalPos) {
  const ui::Form1& form = FormOf(list_);
  const char* name = ResultListName(form, list_);
  const bool hasRows = list_.listCount() > 0;

  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("rowMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  AddEntry(menu, this, "copy", QStringLiteral("&Copy\tCtrl+C"), list_.selCount() > 0,
           [this] { QApplication::clipboard()->setMimeData(selectedRowsMime().release()); });
  AddEntry(menu, this, "copyAll", QStringLiteral("Copy &all"), hasRows,
           [this] { QApplication::clipboard()->setText(ClipboardText(RowsFileText(list_))); });
  const QString base = QString::fromLatin1(name != nullptr ? name : "timer");
  AddEntry(menu, this, "saveAs", QStringLiteral("&Save as…"), hasRows, [this, base] {
    saveRowsAs(RowsFileText(list_), QStringLiteral("Save %1").arg(base), base + QStringLiteral(".txt"));
  });
  if (name != nullptr) {
    const auto lists = ResultLists(form);
    const bool anyRows = std::any_of(lists.begin(), lists.end(),
                                     [](const NamedList& named) { return named.list->listCount() > 0; });
    menu->addSeparator();
    AddEntry(menu, this, "copyAllLists", QStringLiteral("Copy all &lists"), anyRows, [this] {
      QApplication::clipboard()->setText(ClipboardText(AllListsFileText(FormOf(list_))));
    });
    AddEntry(menu, this, "saveAllLists", QStringLiteral("Sa&ve all lists as…"), anyRows, [this] {
      saveRowsAs(AllListsFileText(FormOf(list_)), QStringLiteral("Save all lists"),
                 QStringLiteral("all-lists.txt"));
    });
  }
  menu->popup(globalPos);
}

void ListView::saveRowsAs(const std::string& text, const QString& title, const QString& suggested) {
  // The rows as they were when the entry was chosen: a failed write keeps
  // them for the next try.
  for (;;) {
    const QString path = SavePathPrompt()(this, title, suggested);
    if (path.isEmpty()) return;
    QString error;
    if (SaveRowsFile(path, text, error)) return;
    const QString message =
        QStringLiteral("The rows could not be saved to %1:\n%2\n\nNothing was written; the rows are "
                       "still in the list. Choose another file.")
            .arg(path, error);
    FormOf(list_).platform().messageBox(message.toStdString(), platform::kProgramTitle,
                                        platform::MessageIcon::Warning);
  }
}

QPoint ListView::keyboardMenuPoint() const {
  // Below the current row's text start, or the top row's when the current
  // row is out of view.
  const int top = verticalScrollBar()->value();
  int row = std::max(0, list_.listIndex());
  if (row < top || row >= top + visibleRows()) row = top;
  const int height = rowHeight();
  const int y = std::min((row - top + 1) * height, std::max(0, viewport()->height() - 1));
  return viewport()->mapToGlobal(QPoint(std::min(height, viewport()->width() / 2), y));
}

bool ListView::event(QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) {
      openRowMenu(keyboardMenuPoint());
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

void ListView::contextMenuEvent(QContextMenuEvent* event) {
  openRowMenu(event->reason() == QContextMenuEvent::Keyboard ? keyboardMenuPoint() : event->globalPos());
  event->accept();
}

}  // namespace desktop
