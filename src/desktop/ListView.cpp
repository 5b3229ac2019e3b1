// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/ListView.h"

#include "desktop/BorderOverlay.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>

namespace desktop {

using platform::Change;

ListView::ListView(platform::ListBox& list, QWidget* parent, ShowQueue& deferred)
    : QAbstractScrollArea(parent), list_(list), deferred_(deferred) {
  setFocusPolicy(Qt::StrongFocus);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setAutoFillBackground(false);
  new BorderOverlay(this, [this](QPainter* painter) { drawFrame(painter); });
}

ListView::~ListView() = default;

void ListView::bind() {
  removedFront_ = list_.removedFrontTotal();
  refresh();
}

int ListView::rowHeight() const { return std::max(1, fontMetrics().height()); }

int ListView::fittedHeight(int height) const {
  if (!list_.integralHeight()) return height;
  const int frame = 2 * frameWidth();
  const int rows = std::max(1, (height - frame) / rowHeight());
  return rows * rowHeight() + frame;
}

int ListView::visibleRows() const { return std::max(1, viewport()->height() / rowHeight()); }

int ListView::rowAt(int y) const {
  if (y < 0) return -1;
  const int row = verticalScrollBar()->value() + y / rowHeight();
  return row < list_.listCount() ? row : -1;
}

void ListView::rowsChanged(Change change) {
  // Every row change only marks the view: the scan changes rows, selections
  // and the top row after every few numbers, and one repaint and one scroll
  // range per pass of the event loop show them all.
  switch (change) {
    case Change::RowsCleared:
      anchor_ = -1;
      break;
    case Change::RowSelection:
      // As a list box does, a row that the program selects comes into view;
      // the scan selects each newest ignored or resistant number.
      if (!selecting_ && list_.listCount() > 0 && list_.selected(list_.listCount() - 1)) {
        revealLast_ = true;
      }
      break;
    case Change::TopIndex:
      if (syncingScroll_) return;
      break;
    default:
      break;
  }
  scheduleRefresh();
}

void ListView::scheduleRefresh() {
  if (!refreshPending_) deferred_.add(refreshPending_, [this] { refresh(); });
}

void ListView::refresh() {
  syncingScroll_ = true;
  const int rows = visibleRows();
  QScrollBar* vertical = verticalScrollBar();
  vertical->setRange(0, std::max(0, list_.listCount() - rows));
  vertical->setPageStep(rows);
  if (revealLast_) {
    revealLast_ = false;
    const int last = list_.listCount() - 1;
    if (last >= 0 && (last < vertical->value() || last >= vertical->value() + rows)) {
      list_.setTopIndex(last - rows + 1);
    }
  }
  vertical->setValue(list_.topIndex());
  // The control clamps its top row to its rows; the view also keeps the
  // last page full, and the control learns where the view really stands.
  if (vertical->value() != list_.topIndex()) list_.setTopIndex(vertical->value());
  QScrollBar* horizontal = horizontalScrollBar();
  const int width = viewport()->width();
  horizontal->setRange(0, std::max(0, list_.horizontalExtent() - width));
  horizontal->setPageStep(std::max(1, width));
  horizontal->setSingleStep(std::max(1, fontMetrics().averageCharWidth()));
  syncingScroll_ = false;
  viewport()->update();
}

void ListView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  scheduleRefresh();
}

bool ListView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::Resize) {
    // A list that shows its last row keeps it in view when a scroll bar
    // comes and takes room (the scan's newest row, after the run's end).
    const QScrollBar* vertical = verticalScrollBar();
    if (list_.listCount() > 0 && vertical->value() >= vertical->maximum()) revealLast_ = true;
    scheduleRefresh();
  }
  return QAbstractScrollArea::viewportEvent(event);
}

void ListView::scrollContentsBy(int, int) {
  if (!syncingScroll_) list_.setTopIndex(verticalScrollBar()->value());
  viewport()->update();
}

void ListView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const QPalette& colors = palette();
  const QPalette::ColorGroup group = !isEnabled()        ? QPalette::Disabled
                                     : isActiveWindow() ? QPalette::Active
                                                        : QPalette::Inactive;
  const QRect area = viewport()->rect();
  painter.fillRect(area, colors.brush(group, QPalette::Base));

  const int height = rowHeight();
  const int top = verticalScrollBar()->value();
  const int last = std::min(list_.listCount(), top + area.height() / height + 1);
  const int x = 2 - horizontalScrollBar()->value();
  const int textWidth = std::max(list_.horizontalExtent(), area.width()) + 2;
  const std::size_t shown = visibleChars(area.width() - x);
  const int ascent = fontMetrics().ascent();
  for (int row = top; row < last; ++row) {
    const QRect band(0, (row - top) * height, area.width(), height);
    const bool selected = list_.selected(row);
    if (selected) painter.fillRect(band, colors.brush(group, QPalette::Highlight));
    painter.setPen(colors.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    const QString text = VisiblePart(list_.rowOrEmpty(row), shown);
    if (text.contains(QChar('\n')) || text.contains(QChar('\r')) || text.contains(QChar('\t'))) {
      // Line breaks show as blanks on the row's one line.
      painter.drawText(QRect(x, band.top(), textWidth, height),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    } else {
      // A row is one line of the font's height: its baseline lies the
      // font's ascent below the top, without the line layout of a text
      // drawn into a rectangle.
      painter.drawText(QPoint(x, band.top() + ascent), text);
    }
  }
  // The focus sits on the current row; on the first row while there is none
  // (also in an empty list), as a list box shows it. When that row is out of
  // view (a scan leaves its lists at their ends), the whole view is framed
  // instead, so that a focused list always shows it.
  const int focusRow = std::max(0, list_.listIndex());
  if (hasFocus()) {
    const bool inView = focusRow >= top && focusRow <= top + area.height() / height;
    const bool selected = inView && focusRow < list_.listCount() && list_.selected(focusRow);
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = inView ? QRect(0, (focusRow - top) * height, area.width(), height) : area;
    focus.backgroundColor = colors.color(group, selected ? QPalette::Highlight : QPalette::Base);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
  }
}

std::size_t ListView::visibleChars(int pixels) const {
  // The narrowest printable ASCII character sets how many can fit; a few
  // more keep the cut, and the kerning at it, out of view.
  if (narrowest_ <= 0) {
    const QFontMetricsF metrics(font());
    narrowest_ = metrics.horizontalAdvance(QChar('~'));
    for (char16_t c = 32; c < 127; ++c) narrowest_ = std::min(narrowest_, metrics.horizontalAdvance(QChar(c)));
    narrowest_ = std::max(narrowest_, 0.5);
  }
  return static_cast<std::size_t>(std::max(0, pixels) / narrowest_) + 8;
}

QString ListView::VisiblePart(const std::string& row, std::size_t chars) {
  // A scan's rows run to thousands of characters of which a few dozen show:
  // only those are laid out and drawn. The cut is made only in printable
  // ASCII, where no character is narrower than the narrowest one counted.
  if (row.size() <= chars) return QString::fromStdString(row);
  const bool plain = std::all_of(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(chars),
                                 [](char c) { return c >= 32 && c < 127; });
  if (!plain) return QString::fromStdString(row);
  return QString::fromLatin1(row.data(), static_cast<qsizetype>(chars));
}

void ListView::selectOnly(int first, int last) {
  const int count = list_.listCount();
  if (count == 0) return;
  const int low = std::clamp(std::min(first, last), 0, count - 1);
  const int high = std::clamp(std::max(first, last), 0, count - 1);
  selecting_ = true;
  if (!list_.multiSelect()) {
    list_.setSelected(low, true);
  } else {
    for (int row = 0; row < count; ++row) list_.setSelected(row, row >= low && row <= high);
  }
  selecting_ = false;
}

void ListView::ensureVisible(int row) {
  const int top = verticalScrollBar()->value();
  const int rows = visibleRows();
  int wanted = top;
  if (row < top) wanted = row;
  else if (row >= top + rows) wanted = row - rows + 1;
  if (wanted != top) {
    list_.setTopIndex(wanted);
    refresh();
  }
}

void ListView::moveCurrent(int row, Qt::KeyboardModifiers modifiers) {
  const int count = list_.listCount();
  if (count == 0) return;
  row = std::clamp(row, 0, count - 1);
  // Rows removed from the front since the anchor was set moved it up.
  const auto dropped = static_cast<int>(list_.removedFrontTotal() - removedFront_);
  removedFront_ = list_.removedFrontTotal();
  if (anchor_ >= 0) anchor_ = std::max(0, anchor_ - dropped);
  const bool multi = list_.multiSelect();
  if (multi && (modifiers & Qt::ShiftModifier)) {
    selectOnly(anchor_ >= 0 ? anchor_ : row, row);
    if (anchor_ < 0) anchor_ = row;
  } else if (!(multi && (modifiers & Qt::ControlModifier))) {
    selectOnly(row, row);
    anchor_ = row;
  }
  ensureVisible(row);
  list_.userSetCurrentRow(row);
}

void ListView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  const int row = rowAt(event->position().toPoint().y());
  pressPos_ = event->position().toPoint();
  pressRow_ = row;
  pressOnSelected_ = false;
  extending_ = false;
  if (row < 0) return;
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  const bool multi = list_.multiSelect();
  if (multi && (modifiers & Qt::ControlModifier) && !(modifiers & Qt::ShiftModifier)) {
    selecting_ = true;
    list_.setSelected(row, !list_.selected(row));
    selecting_ = false;
    anchor_ = row;
    removedFront_ = list_.removedFrontTotal();
    list_.userSetCurrentRow(row);
    return;
  }
  if (!(modifiers & Qt::ShiftModifier) && list_.dragSource() && list_.selected(row)) {
    // A press on the selection may start a drag of it; without a drag the
    // release makes this row the only selected one.
    pressOnSelected_ = true;
    list_.userSetCurrentRow(row);
    return;
  }
  extending_ = multi;
  moveCurrent(row, modifiers);
}

void ListView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  const QPoint at = event->position().toPoint();
  if (pressOnSelected_) {
    if ((at - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
      pressOnSelected_ = false;
      startDrag();
    }
    return;
  }
  if (!extending_ || list_.listCount() == 0) return;
  const int height = rowHeight();
  const int row = std::clamp(verticalScrollBar()->value() + (at.y() < 0 ? -1 : at.y() / height), 0,
                             list_.listCount() - 1);
  if (row != list_.listIndex()) moveCurrent(row, Qt::ShiftModifier);
}

void ListView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && pressOnSelected_ && pressRow_ >= 0 &&
      pressRow_ < list_.listCount()) {
    selectOnly(pressRow_, pressRow_);
    anchor_ = pressRow_;
    removedFront_ = list_.removedFrontTotal();
  }
  pressOnSelected_ = false;
  extending_ = false;
}

void ListView::startDrag() {
  auto* drag = new QDrag(this);
  drag->setMimeData(selectedRowsMime().release());
  drag->exec(Qt::CopyAction);
}

QString ListView::selectedRowsText() const {
  QStringList rows;
  const int count = list_.listCount();
  for (int row = 0; row < count; ++row) {
    if (list_.selected(row)) rows.append(QString::fromStdString(list_.list(row)));
  }
  return rows.join(QChar('\n'));
}

std::unique_ptr<QMimeData> ListView::selectedRowsMime() const {
  auto data = std::make_unique<QMimeData>();
  data->setText(selectedRowsText());
  return data;
}

void ListView::keyPressEvent(QKeyEvent* event) {
  const int current = list_.listIndex();
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  const int page = visibleRows();
  switch (event->key()) {
    case Qt::Key_Up: moveCurrent(current < 0 ? 0 : current - 1, modifiers); return;
    case Qt::Key_Down: moveCurrent(current + 1, modifiers); return;
    case Qt::Key_PageUp: moveCurrent(std::max(0, current) - page, modifiers); return;
    case Qt::Key_PageDown: moveCurrent(std::max(0, current) + page, modifiers); return;
    case Qt::Key_Home: moveCurrent(0, modifiers); return;
    case Qt::Key_End: moveCurrent(list_.listCount() - 1, modifiers); return;
    case Qt::Key_Left:
      horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
      return;
    case Qt::Key_Right:
      horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
      return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->ignore();
      return;
    default:
      break;
  }
  if (event->key() == Qt::Key_Space && current >= 0 && list_.multiSelect()) {
    if (modifiers & Qt::ControlModifier) {
      selecting_ = true;
      list_.setSelected(current, !list_.selected(current));
      selecting_ = false;
    } else {
      selectOnly(current, current);
    }
    anchor_ = current;
    removedFront_ = list_.removedFrontTotal();
  }
  // The character code of the key: Ctrl with a letter gives 1 to 26.
  int code = 0;
  if ((modifiers & Qt::ControlModifier) && event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z) {
    code = event->key() - Qt::Key_A + 1;
  } else if (!event->text().isEmpty() && event->text().at(0).unicode() < 128) {
    code = event->text().at(0).unicode();
  }
  if (code == 0) {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  if (code == 3) QApplication::clipboard()->setMimeData(selectedRowsMime().release());
  list_.userKeyPress(code);
  event->accept();
}

void ListView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) narrowest_ = 0;
}

void ListView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

void ListView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

}  // namespace desktop
