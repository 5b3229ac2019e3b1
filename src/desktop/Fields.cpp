// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/Fields.h"

#include "desktop/BorderOverlay.h"

#include <algorithm>

#include <QApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QToolTip>
#include <QWheelEvent>

namespace desktop {

namespace {

// Hooks are optional: calling an empty std::function would throw, so an unset one is skipped.
void Report(const std::function<void()>& hook) {
  if (hook) hook();
}

}  // namespace

// The lambdas read the hooks when a signal arrives, so hooks can be set or replaced after
// construction. One user action may raise both the cursor and the selection signal, so
// onSelectionMoved can run more than once for it.
LineField::LineField(QWidget* parent) : QLineEdit(parent) {
  connect(this, &QLineEdit::textChanged, this, [this] { Report(onEdited); });
  connect(this, &QLineEdit::cursorPositionChanged, this, [this] { Report(onSelectionMoved); });
  connect(this, &QLineEdit::selectionChanged, this, [this] { Report(onSelectionMoved); });
}

// Without a selection selectionStart() is -1, so the caret's position stands in as an empty
// selection.
std::pair<int, int> LineField::editorSelection() const {
  if (hasSelectedText()) return {selectionStart(), static_cast<int>(selectedText().size())};
  return {cursorPosition(), 0};
}

void LineField::setEditorSelection(int start, int length) {
  if (length == 0) setCursorPosition(start);
  else setSelection(start, length);
}

void LineField::mouseReleaseEvent(QMouseEvent* event) {
  QLineEdit::mouseReleaseEvent(event);
  // A press that is dragged out and released outside the field does not count as a click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    Report(onClicked);
  }
}

AreaField::AreaField(QWidget* parent) : QPlainTextEdit(parent) {
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setTabChangesFocus(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  new BorderOverlay(this, [this](QPainter* painter) { drawFrame(painter); });
  // Typing can lengthen or break up a run of characters, so the wrap mode is chosen anew after
  // every change, before the hook hears of it.
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    chooseWrap(toPlainText());
    Report(onEdited);
  });
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { Report(onSelectionMoved); });
  connect(this, &QPlainTextEdit::selectionChanged, this, [this] { Report(onSelectionMoved); });
}

// Counts characters since the last blank; a line feed is a blank too, so runs do not carry over
// lines. A run of 200 keeps word wrapping, and the 201st character switches to wrapping anywhere
// and ends the scan.
void AreaField::chooseWrap(const QString& text) {
  int run = 0;
  bool longRun = false;
  for (const QChar c : text) {
    run = c.isSpace() ? 0 : run + 1;
    if (run > kLongestWord) {
      longRun = true;
      break;
    }
  }
  const QTextOption::WrapMode mode =
      longRun ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
  // Setting the mode lays the text out again, so it is set only when it differs.
  if (wordWrapMode() != mode) setWordWrapMode(mode);
}

void AreaField::setEditorText(const QString& text) {
  // The mode is chosen before the text goes in, so that a long run is never laid out with word
  // wrapping first.
  chooseWrap(text);
  setPlainText(text);
}

std::pair<int, int> AreaField::editorSelection() const {
  // The cursor's start is the lower end whichever way the user selected, so the length is never
  // negative.
  const QTextCursor cursor = textCursor();
  return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

void AreaField::setEditorSelection(int start, int length) {
  QTextCursor cursor(document());
  // The first call puts anchor and caret at the start; the second moves only the caret, which ends
  // up at the end of the selection.
  cursor.setPosition(start);
  cursor.setPosition(start + length, QTextCursor::KeepAnchor);
  setTextCursor(cursor);
}

void AreaField::insertFromMimeData(const QMimeData* source) {
  if (source == nullptr || !source->hasText()) {
    QPlainTextEdit::insertFromMimeData(source);
    return;
  }
  QString inserted = source->text();
  const QString text = toPlainText();
  const QTextCursor cursor = textCursor();
  const int start = cursor.selectionStart();
  const int end = cursor.selectionEnd();
  if (pasteLimit_ > 0) {
    // The selected text is replaced, so its units count as free: with a limit of 10, a text of 8
    // and 3 selected, 10 - (8 - 3) = 5 units fit. A text the program set may already exceed the
    // limit; the room is then 0, not negative.
    const int room = std::max(0, pasteLimit_ - (static_cast<int>(text.size()) - (end - start)));
    if (inserted.size() > room) {
      inserted.truncate(room);
      // Never half a surrogate pair.
      if (!inserted.isEmpty() && inserted.back().isHighSurrogate()) inserted.chop(1);
    }
  }
  // With nothing to insert, the text and its selection stay as they are.
  if (inserted.isEmpty()) return;
  const QString next = text.left(start) + inserted + text.mid(end);
  chooseWrap(next);
  setPlainText(next);
  // Setting the whole text loses the caret's place, so it is put behind the inserted part, where
  // an ordinary paste would leave it.
  QTextCursor caret(document());
  caret.setPosition(start + static_cast<int>(inserted.size()));
  setTextCursor(caret);
}

// A plain text edit's document gives its height in lines, not pixels, hence the factor: 5 lines at
// a spacing of 16 need 80 pixels and overflow a viewport of 70.
bool AreaField::overflows() const {
  return verticalScrollBar()->maximum() > 0 ||
         document()->size().height() * fontMetrics().lineSpacing() > viewport()->height();
}

void AreaField::paintEvent(QPaintEvent* event) {
  QPlainTextEdit::paintEvent(event);
  if (!wholeLinesOnly_) return;
  // The first visible line always shows; from the first line that the
  // viewport's bottom cuts on, the box shows its background.
  const int bottom = viewport()->height();
  int lines = 0;
  for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
    // Block geometry is in document coordinates; the content offset brings it to the viewport's,
    // in which the bottom edge is measured.
    const QRectF box = blockBoundingGeometry(block).translated(contentOffset());
    if (box.top() >= bottom) return;
    const QTextLayout* layout = block.layout();
    for (int i = 0; i < layout->lineCount(); ++i) {
      const QRectF line = layout->lineAt(i).rect().translated(box.topLeft());
      // With a viewport 50 high and lines at 0, 20 and 40, each 20 high, the third would end at
      // 60, so the strip from 40 to 50 is painted over.
      if (line.bottom() > bottom && lines > 0) {
        QPainter painter(viewport());
        painter.fillRect(QRectF(0, line.top(), viewport()->width(), bottom - line.top()),
                         palette().brush(QPalette::Base));
        return;
      }
      ++lines;
    }
  }
}

bool AreaField::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && overflows()) {
    // A long text in a few lines' room; the tip is bounded so that it stays
    // a tip.
    constexpr int kLongestTip = 2000;
    QString text = toPlainText();
    if (text.size() > kLongestTip) text = text.left(kLongestTip) + QChar(0x2026);
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text, this);
    return true;
  }
  return QPlainTextEdit::event(event);
}

void AreaField::mouseReleaseEvent(QMouseEvent* event) {
  QPlainTextEdit::mouseReleaseEvent(event);
  // A scroll area's mouse events come in viewport coordinates, so the viewport's rectangle is the
  // one to test, not the field's own.
  if (event->button() == Qt::LeftButton && viewport()->rect().contains(event->position().toPoint())) {
    Report(onClicked);
  }
}

PushButton::PushButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  // The default button's outline depends on the focus of other buttons, and Qt does not repaint it
  // when the focus moves between them, so it asks for a repaint itself.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    const auto isButton = [](QWidget* widget) { return qobject_cast<QPushButton*>(widget) != nullptr; };
    if (isDefault() && (isButton(old) || isButton(now))) update();
  });
}

bool PushButton::otherButtonFocused() const {
  const auto* focused = qobject_cast<const QPushButton*>(QApplication::focusWidget());
  // A focused button in another window leaves this window's default outline alone.
  return focused != nullptr && focused != this && focused->window() == window();
}

void PushButton::initStyleOption(QStyleOptionButton* option) const {
  QPushButton::initStyleOption(option);
  // Only the drawing changes: isDefault() stays true, and the outline returns once no other button
  // has the focus.
  if (isDefault() && otherButtonFocused()) option->features &= ~QStyleOptionButton::DefaultButton;
}

void PushButton::paintEvent(QPaintEvent* event) {
  QPushButton::paintEvent(event);
  if (!isDefault() || !hasFocus()) return;
  QStyleOptionButton button;
  initStyleOption(&button);
  QStyleOptionFocusRect focus;
  focus.initFrom(this);
  // Fusion draws the focus rectangle only with this state, so without it a focus gained by mouse
  // would not show.
  focus.state |= QStyle::State_KeyboardFocusChange;
  focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &button, this);
  focus.backgroundColor = palette().color(QPalette::Button);
  QPainter painter(this);
  style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
}

// Without a buddy QLabel draws "&" as it stands, so the text needs no change.
QString FittedLabel::shownText() const {
  if (buddy() == nullptr) return text();
  // An access key's "&" does not show; "&&" shows as "&".
  QString shown;
  const QString source = text();
  for (qsizetype i = 0; i < source.size(); ++i) {
    // Skips the "&" and takes the next character unseen, so "&File" gives "File" and "A&&B" gives
    // "A&B". A lone "&" at the end is kept.
    if (source[i] == QChar('&') && i + 1 < source.size()) ++i;
    shown += source[i];
  }
  return shown;
}

bool FittedLabel::clipped() const {
  const int room = contentsRect().width();
  const QFontMetrics metrics = fontMetrics();
  // Each line is measured by itself, since a caption of several lines is as wide as its widest
  // one.
  for (const QString& line : shownText().split(QChar('\n'))) {
    if (metrics.horizontalAdvance(line) > room) return true;
  }
  return false;
}

void FittedLabel::paintEvent(QPaintEvent* event) {
  if (!clipped()) {
    QLabel::paintEvent(event);
    return;
  }
  // The mnemonic flag goes both to the eliding, so that an access key's "&" takes up no width, and
  // to the drawing, so that the key is underlined.
  const int mnemonic = buddy() != nullptr ? Qt::TextShowMnemonic : 0;
  const QRect area = contentsRect();
  QStringList lines = text().split(QChar('\n'));
  for (QString& line : lines) line = fontMetrics().elidedText(line, Qt::ElideRight, area.width(), mnemonic);
  QPainter painter(this);
  style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()) | mnemonic,
                        palette(), isEnabled(), lines.join(QChar('\n')), foregroundRole());
}

bool FittedLabel::event(QEvent* event) {
  // Uses the same test as the painting, so the whole text is offered just when the label is drawn
  // with an ellipsis. A tooltip of the label's own comes first, on lines above it.
  if (event->type() == QEvent::ToolTip && clipped()) {
    const QString whole = shownText();
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(),
                       toolTip().isEmpty() ? whole : toolTip() + QChar('\n') + whole, this);
    return true;
  }
  return QLabel::event(event);
}

void DropDownList::showPopup() {
  // The hook runs first, so items it changes are already in place when the list opens.
  Report(onDropDown);
  QComboBox::showPopup();
}

void DropDownList::wheelEvent(QWheelEvent* event) {
  if (hasFocus()) {
    QComboBox::wheelEvent(event);
  } else {
    // An ignored wheel event passes on to the parent widget, which may scroll with it.
    event->ignore();
  }
}

}  // namespace desktop
