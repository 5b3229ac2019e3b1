// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Editor widgets that report what the stock ones do not: a click after Qt
// has placed the caret (text boxes) and the opening of the list (the
// drop-down list). The single- and the multi-line text box share one
// interface, so that the window keeps a text box and its editor in step the
// same way for both.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <functional>
#include <utility>

namespace desktop {

/// What the window needs of a text box's editor, in the editor's terms
/// (UTF-16 text, one line feed per line break).
class EditorField {
 public:
  virtual ~EditorField() = default;

  [[nodiscard]] virtual QString editorText() const = 0;
  virtual void setEditorText(const QString& text) = 0;
  /// Start and length of the selection (the caret when empty), UTF-16 units.
  [[nodiscard]] virtual std::pair<int, int> editorSelection() const = 0;
  virtual void setEditorSelection(int start, int length) = 0;

  /// After a left-button release inside the field.
  std::function<void()> onClicked;
  /// After the text changed (by the user, or by setEditorText).
  std::function<void()> onEdited;
  /// After the caret or the selection moved.
  std::function<void()> onSelectionMoved;
  /// Editor and control are being brought into step: reports are echoes.
  bool syncing = false;
};

/// A single-line text box.
class LineField : public QLineEdit, public EditorField {
 public:
  explicit LineField(QWidget* parent);

  [[nodiscard]] QString editorText() const override { return text(); }
  void setEditorText(const QString& text) override { setText(text); }
  [[nodiscard]] std::pair<int, int> editorSelection() const override;
  void setEditorSelection(int start, int length) override;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

/// A multi-line text box: wraps, scrolls vertically, Tab leaves it.
class AreaField : public QPlainTextEdit, public EditorField {
 public:
  explicit AreaField(QWidget* parent);

  /// The most UTF-16 units that a paste or a drop may leave in the field
  /// (0: no limit); a longer one is cut to fit. Texts the program sets are
  /// not cut.
  void setPasteLimit(int units) { pasteLimit_ = units; }
  /// Shows whole lines only: a line that the box's height cuts is not
  /// drawn (the scroll bar reaches it), so no half line shows.
  void setWholeLinesOnly(bool whole) { wholeLinesOnly_ = whole; }
  /// The whole text does not fit the box.
  [[nodiscard]] bool overflows() const;

  [[nodiscard]] QString editorText() const override { return toPlainText(); }
  void setEditorText(const QString& text) override;
  [[nodiscard]] std::pair<int, int> editorSelection() const override;
  void setEditorSelection(int start, int length) override;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  /// A paste or a drop replaces the whole text at once: inserting at the
  /// caret lays a long paragraph out piece by piece (a megabyte took over a
  /// minute), setting the text lays it out once.
  void insertFromMimeData(const QMimeData* source) override;
  void paintEvent(QPaintEvent* event) override;
  /// A box without a tooltip of its own whose text does not fit shows the
  /// text as its tooltip.
  bool event(QEvent* event) override;

 private:
  /// Runs of more characters than this without a blank wrap anywhere.
  static constexpr int kLongestWord = 200;
  /// Lines wrap at blanks, but a text with a longer run than kLongestWord
  /// wraps anywhere: looking for a blank to break at scans the rest of the
  /// run for every line, which made a long paste take time quadratic in its
  /// length.
  void chooseWrap(const QString& text);

  int pasteLimit_ = 0;
  bool wholeLinesOnly_ = false;
};

/// A label whose text, where the label's width cannot hold it, ends in an
/// ellipsis, and whose tooltip then shows the whole text. A text that fits
/// is drawn as by QLabel itself; text() and the label's size never change.
class FittedLabel : public QLabel {
 public:
  explicit FittedLabel(QWidget* parent) : QLabel(parent) {}

  /// The text as shown (an access key's "&" taken out) is wider than the
  /// label.
  [[nodiscard]] bool clipped() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  [[nodiscard]] QString shownText() const;
};

/// A push button whose keyboard focus shows also when it is the default
/// button: the style gives the default button the outline that marks the
/// focus of every other button, so a focused default button would look as
/// an unfocused one; it gets the style's focus rectangle inside its face.
/// While another button of the window has the focus, Enter presses that one
/// (MainWindow), and the default button drops its outline: only the focused
/// button is framed.
class PushButton : public QPushButton {
 public:
  PushButton(const QString& text, QWidget* parent);

 protected:
  void initStyleOption(QStyleOptionButton* option) const override;
  void paintEvent(QPaintEvent* event) override;

 private:
  /// Another push button of this window has the keyboard focus.
  [[nodiscard]] bool otherButtonFocused() const;
};

/// A drop-down list without editing.
class DropDownList : public QComboBox {
 public:
  using QComboBox::QComboBox;
  /// Before the list opens.
  std::function<void()> onDropDown;

  void showPopup() override;

 protected:
  /// The wheel chooses an item only while the list has the focus: turning
  /// the wheel over it on the way elsewhere must not choose a mode (and so
  /// resume a paused run).
  void wheelEvent(QWheelEvent* event) override;
};

}  // namespace desktop
