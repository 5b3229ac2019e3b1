// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The widget of a list box: paints only its visible rows straight from the
// ListBox object, so an appended row costs a flag and, when it lands in view,
// one update(). Scroll ranges are recomputed once per event-loop pass, or at
// a repaint that comes first (ShowQueue).
//
// Selection follows the usual extended multi-selection (Shift extends from
// the anchor, Ctrl toggles single rows) on the ListBox's row flags; moving
// the current row reports it through userSetCurrentRow, which raises the
// list's click. Selected rows drag out as text, one row per line; Ctrl+C
// copies them. The context menu (right button, the Menu key, Shift+F10)
// copies and saves rows (ListMenu.cpp, texts in ListExport.h).

#include <QAbstractScrollArea>
#include <QMimeData>
#include <QPoint>

#include <cstdint>
#include <memory>
#include <string>

#include "desktop/ShowQueue.h"
#include "platform/Controls.h"

namespace desktop {

class ListView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  ListView(platform::ListBox& list, QWidget* parent, ShowQueue& deferred);
  ~ListView() override;

  [[nodiscard]] platform::ListBox& list() const { return list_; }
  /// Follows the control: redraws and rescrolls on its row changes.
  void bind();
  /// Handles a change of the control that concerns the rows (the window
  /// handles geometry, colours and the other common properties).
  void rowsChanged(platform::Change change);

  /// Height of one row in pixels (the font's line height).
  [[nodiscard]] int rowHeight() const;
  /// The widget height for a laid-out height: unchanged for "exact height",
  /// shrunk to whole rows for "whole rows".
  [[nodiscard]] int fittedHeight(int height) const;
  /// Rows that fit in the viewport, counting a partly visible last one as
  /// not fitting.
  [[nodiscard]] int visibleRows() const;

  /// The selected rows as text, one row per line, in list order.
  [[nodiscard]] QString selectedRowsText() const;
  /// The drag (and clipboard) data of the selected rows: text/plain.
  [[nodiscard]] std::unique_ptr<QMimeData> selectedRowsMime() const;

  /// Opens the rows' context menu at a point of the screen (ListMenu.cpp).
  void openRowMenu(const QPoint& globalPos);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  /// A viewport that a scroll bar's coming or going resizes holds another
  /// number of rows: the scroll range follows, and a list at its end stays
  /// there.
  bool viewportEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  // The context menu (ListMenu.cpp): Shift+F10 opens it at the current row,
  // as the Menu key's context-menu event does.
  bool event(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // The context menu (ListMenu.cpp).
  [[nodiscard]] QPoint keyboardMenuPoint() const;
  /// Asks for a file and writes the text there; after a failed write says
  /// why and asks again, until the text is saved or the user cancels.
  void saveRowsAs(const std::string& text, const QString& title, const QString& suggested);

  void scheduleRefresh();
  /// Brings the scroll bars in step with the row count, extent and top row.
  void refresh();
  [[nodiscard]] int rowAt(int y) const;
  /// Selects rows first..last (either order) and deselects every other row.
  void selectOnly(int first, int last);
  void ensureVisible(int row);
  /// Moves the current row as the keyboard or mouse does, with the usual
  /// effect of Shift and Ctrl on the selection.
  void moveCurrent(int row, Qt::KeyboardModifiers modifiers);
  void startDrag();
  /// How many characters of a row can show within `pixels`, with a margin.
  [[nodiscard]] std::size_t visibleChars(int pixels) const;
  /// The part of a row that can show when at most `chars` characters do.
  [[nodiscard]] static QString VisiblePart(const std::string& row, std::size_t chars);

  platform::ListBox& list_;
  ShowQueue& deferred_;
  bool refreshPending_ = false;    ///< a refresh waits in deferred_
  bool syncingScroll_ = false;     ///< the scroll bars are being set from the control
  int anchor_ = -1;                ///< row where a Shift selection starts
  std::uint64_t removedFront_ = 0;  ///< list's removedFrontTotal when the anchor was last moved
  QPoint pressPos_;
  bool pressOnSelected_ = false;   ///< the press hit a selected row: a drag may follow
  bool extending_ = false;         ///< the left button sweeps a selection
  int pressRow_ = -1;
  bool selecting_ = false;   ///< the view itself is changing row selections
  bool revealLast_ = false;  ///< the program selected the last row: scroll it into view
  mutable double narrowest_ = 0;  ///< narrowest printable ASCII advance in the font; 0: not yet measured
};

}  // namespace desktop
