#pragma once
// Editor widgets that report what the stock ones do not: a click after Qt
// has placed the caret (text boxes) and the opening of the list (the
// drop-down list). The window binds them to their control objects.

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <functional>

namespace desktop {

/// A single-line text box.
class LineField : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  /// After a left-button release inside the field.
  std::function<void()> onClicked;
  /// Editor and control are being brought into step: signals are echoes.
  bool syncing = false;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

/// A multi-line text box: wraps, scrolls vertically, Tab leaves it.
class AreaField : public QPlainTextEdit {
 public:
  explicit AreaField(QWidget* parent);
  std::function<void()> onClicked;
  bool syncing = false;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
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
