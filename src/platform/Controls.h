// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Control objects: the toolkit-free stand-in for the window's controls.
//
// Each control holds the properties the program reads and writes and raises
// its events through plain callbacks. The rule that the window follows
// throughout: a property set by the program raises the same event as the
// user's change. Setting a check box runs its click handling; choosing a
// drop-down item runs its item-chosen handling; putting a different text into
// a text box runs its change handling; putting in an identical text raises
// nothing.
//
// The view (the desktop's widget, or nothing in the headless command and the
// tests) follows a control through its `observer`, called after every change
// of a property with what changed; it reports the user's actions through the
// `user...` methods, which raise the same events.
//
// Positions and sizes are in twips (1/1440 inch), relative to the container.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/RowRing.h"
#include "platform/RowTextBudget.h"

namespace platform {

/// System colours by role, numbered as the platform's colour indices.
enum class SystemColor : int {
  ButtonFace = 15,            ///< face of buttons and 3-D elements
  ButtonText = 18,            ///< text on buttons
  Window = 5,                 ///< background of windows and edit fields
  WindowText = 8,             ///< text in windows
  ApplicationWorkspace = 12,  ///< background of multi-document areas
};

enum class ControlKind { Form, Frame, Label, TextBox, CheckBox, ComboBox, ListBox, Button, Timer };

/// What changed on a control, as passed to its observer.
enum class Change {
  Geometry,          ///< left, top, width or height
  Enabled,
  Visible,
  Tooltip,
  Colors,            ///< foreColor or backColor
  Caption,           ///< caption or text
  Checked,           ///< check box state
  TextSelection,     ///< text box selection start or length
  Focus,             ///< the control took the focus
  RowAppended,       ///< a row was added at the end
  RowRemoved,        ///< a row was removed
  RowsCleared,       ///< every row was removed
  RowSelection,      ///< a row's selected flag
  RowText,           ///< a row's text was replaced in place
  ListIndex,         ///< current row or chosen item
  TopIndex,
  HorizontalExtent,
  TimerState,        ///< timer enabled or interval
};

struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

class Form;
class ListBox;

class Control {
 public:
  Control(std::string name, ControlKind kind, Control* container, Rect twips);
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  [[nodiscard]] const std::string& name() const { return name_; }
  [[nodiscard]] ControlKind kind() const { return kind_; }
  /// The frame or window that holds the control; null for the window.
  [[nodiscard]] Control* container() const { return container_; }
  /// The window the control belongs to (itself for the window).
  [[nodiscard]] Form* form() const { return form_; }

  [[nodiscard]] int left() const { return rect_.left; }
  [[nodiscard]] int top() const { return rect_.top; }
  [[nodiscard]] int width() const { return rect_.width; }
  [[nodiscard]] int height() const { return rect_.height; }
  [[nodiscard]] const Rect& rect() const { return rect_; }
  void setLeft(int twips);
  void setTop(int twips);
  void setWidth(int twips);
  void setHeight(int twips);

  [[nodiscard]] bool enabled() const { return enabled_; }
  void setEnabled(bool on);
  [[nodiscard]] bool visible() const { return visible_; }
  void setVisible(bool on);
  [[nodiscard]] const std::string& tooltip() const { return tooltip_; }
  void setTooltip(std::string text);
  [[nodiscard]] SystemColor foreColor() const { return foreColor_; }
  [[nodiscard]] SystemColor backColor() const { return backColor_; }
  void setForeColor(SystemColor color);
  void setBackColor(SystemColor color);
  /// Bold 8.25-point text (the headings and buttons); regular otherwise.
  [[nodiscard]] bool bold() const { return bold_; }
  void setBold(bool on) { bold_ = on; }

  /// Gives the control the input focus; raises its got-focus event when it
  /// did not have the focus.
  void setFocus();
  [[nodiscard]] bool hasFocus() const;
  /// The view's report that the user moved the focus here.
  void userFocus() { setFocus(); }

  /// Called after every property change with what changed (the view).
  std::function<void(Change)> observer;
  /// Got-focus event.
  std::function<void()> onGotFocus;

 protected:
  friend class Form;
  void notify(Change change) {
    if (observer) observer(change);
  }

 private:
  std::string name_;
  ControlKind kind_ = ControlKind::Form;
  Control* container_ = nullptr;
  Form* form_ = nullptr;
  Rect rect_;
  bool enabled_ = true;
  bool visible_ = true;
  bool bold_ = false;
  std::string tooltip_;
  SystemColor foreColor_ = SystemColor::ButtonText;
  SystemColor backColor_ = SystemColor::ButtonFace;
};

/// The window. Its width is the outer width; its height the client height.
class Form : public Control {
 public:
  Form(std::string name, std::string caption, Rect twips);

  [[nodiscard]] const std::string& caption() const { return caption_; }
  /// Every control of the window in creation order (the window excluded).
  [[nodiscard]] const std::vector<Control*>& controls() const { return controls_; }
  [[nodiscard]] Control* activeControl() const { return activeControl_; }
  /// The row-text budget of the window's budgeted lists.
  [[nodiscard]] RowTextBudget& rowTextBudget() { return rowTextBudget_; }

  /// Key-down event, seen before the focused control's own handling
  /// (key preview). The handler may set the key code to 0 to swallow it.
  std::function<void(int& keyCode)> onKeyDown;
  /// The view's report of a key press; returns false when it was swallowed.
  bool userKeyDown(int keyCode);
  /// The view's report that the user closes the window.
  std::function<void()> onUnload;
  void userClose() {
    if (onUnload) onUnload();
  }

 private:
  friend class Control;
  std::string caption_;
  std::vector<Control*> controls_;
  Control* activeControl_ = nullptr;
  RowTextBudget rowTextBudget_;
};

enum class FrameStyle { Borderless, Line, GroupBox };

class Frame : public Control {
 public:
  Frame(std::string name, Control* container, Rect twips, FrameStyle style,
        std::string caption = {}, std::string tooltip = {});
  [[nodiscard]] FrameStyle style() const { return style_; }
  [[nodiscard]] const std::string& caption() const { return caption_; }

 private:
  FrameStyle style_ = FrameStyle::Borderless;
  std::string caption_;
};

class Label : public Control {
 public:
  Label(std::string name, Control* container, Rect twips, std::string caption = {});
  [[nodiscard]] const std::string& caption() const { return caption_; }
  /// Sets the caption; the observer hears of every call, also with the same
  /// text (labels raise no events of their own).
  void setCaption(std::string text);
  [[nodiscard]] bool alignRight() const { return alignRight_; }
  void setAlignRight(bool on) { alignRight_ = on; }
  /// Control that an access key in the caption gives the focus to.
  Control* buddy = nullptr;

 private:
  std::string caption_;
  bool alignRight_ = false;
};

class TextBox : public Control {
 public:
  TextBox(std::string name, Control* container, Rect twips, std::string text = {},
          std::string tooltip = {});

  [[nodiscard]] const std::string& text() const { return text_; }
  /// The program replaces the text. A different text raises the change event
  /// (after the selection has been reset to an empty one at the start, as a
  /// text box opens a text set by its program: a long text shows its
  /// beginning); an identical text raises nothing.
  void setText(std::string text) { replaceText(std::move(text), false); }
  /// How often the text has changed since the box was made: a reader that
  /// keeps a value made from the text remakes it only when this moved.
  [[nodiscard]] std::uint64_t changeCount() const { return changeCount_; }
  /// Selection in characters (code points).
  [[nodiscard]] int selStart() const { return selStart_; }
  [[nodiscard]] int selLength() const { return selLength_; }
  void setSelection(int start, int length);
  void selectAll();

  [[nodiscard]] bool multiLine() const { return multiLine_; }
  void setMultiLine(bool on) { multiLine_ = on; }

  /// The view's reports of the user's actions. An edit is raised as a
  /// program's change is, but leaves the caret after the text, where typing
  /// or pasting leaves it (the view then reports where it really is).
  void userEdit(std::string text) { replaceText(std::move(text), true); }
  void userClick() {
    if (onClick) onClick();
  }

  std::function<void()> onChange;
  std::function<void()> onClick;

 private:
  void replaceText(std::string text, bool caretAtEnd);

  std::string text_;
  std::uint64_t changeCount_ = 0;
  int selStart_ = 0;
  int selLength_ = 0;
  bool multiLine_ = false;
};

class CheckBox : public Control {
 public:
  CheckBox(std::string name, Control* container, Rect twips, std::string caption,
           std::string tooltip = {});
  [[nodiscard]] const std::string& caption() const { return caption_; }
  void setCaption(std::string text);
  [[nodiscard]] bool checked() const { return checked_; }
  /// Changing the state raises the click event before returning.
  void setChecked(bool on);
  void userToggle() { setChecked(!checked_); }

  std::function<void()> onClick;

 private:
  std::string caption_;
  bool checked_ = false;
};

class Button : public Control {
 public:
  Button(std::string name, Control* container, Rect twips, std::string caption);
  [[nodiscard]] const std::string& caption() const { return caption_; }
  void setCaption(std::string text);
  /// The default button: Enter anywhere in the window presses it.
  [[nodiscard]] bool isDefault() const { return isDefault_; }
  void setDefault(bool on) { isDefault_ = on; }
  /// A press by the user or the program: raises the click event.
  void click() {
    if (onClick) onClick();
  }

  std::function<void()> onClick;

 private:
  std::string caption_;
  bool isDefault_ = false;
};

/// A drop-down list without editing.
class ComboBox : public Control {
 public:
  ComboBox(std::string name, Control* container, Rect twips, std::vector<std::string> items,
           std::string tooltip = {});
  [[nodiscard]] const std::vector<std::string>& items() const { return items_; }
  /// Index of the chosen item, -1 for none.
  [[nodiscard]] int listIndex() const { return listIndex_; }
  /// The program's choice: raises the item-chosen event when the index changes.
  void setListIndex(int index);
  /// The user opens the list: raises the drop-down event.
  void userDropDown() {
    if (onDropDown) onDropDown();
  }
  /// The user chooses an item (also the one already chosen): raises the
  /// item-chosen event.
  void userChoose(int index);

  std::function<void()> onClick;     ///< item chosen
  std::function<void()> onDropDown;  ///< list opened

 private:
  std::vector<std::string> items_;
  int listIndex_ = -1;
};

class ListBox : public Control {
 public:
  ListBox(std::string name, Control* container, Rect twips, std::string tooltip = {});
  ~ListBox() override;

  [[nodiscard]] int listCount() const { return static_cast<int>(rows_.size()); }
  /// The text of a row; a row the list does not have raises OutOfRange.
  [[nodiscard]] const std::string& list(int index) const;
  /// The text of a row, or the empty text for a row the list does not have.
  [[nodiscard]] const std::string& rowOrEmpty(int index) const;
  /// Appends a row (O(1), amortised).
  void addItem(std::string text);
  /// Appends a copy of the text as a row, in the buffer of a row the list
  /// dropped before when it has one: a list that keeps dropping its oldest
  /// rows then appends without allocating.
  void addItemFrom(std::string_view text);
  /// Removes a row: O(1) for the first and the last row. A row the list does
  /// not have raises OutOfRange.
  void removeItem(int index);
  void clear();
  /// Replaces the text of an existing row in place (its selection stays).
  /// A row the list does not have raises OutOfRange.
  void setRowText(int index, std::string text);

  [[nodiscard]] bool selected(int index) const;
  /// Where the row stands in the filing order of the window's budgeted
  /// lists: a later row has a larger number (0 outside the budget, and for
  /// rows filed before the list joined it). A row the list does not have
  /// raises OutOfRange.
  [[nodiscard]] std::uint64_t filingSerial(int index) const;
  /// The program's change of a row's selection; raises no click event. A row
  /// the list does not have raises OutOfRange.
  void setSelected(int index, bool on);
  [[nodiscard]] int selCount() const;

  /// The current row (keyboard focus row), -1 for none.
  [[nodiscard]] int listIndex() const { return listIndex_; }
  void setListIndex(int index);
  /// The view's report that the user moved the current row (click or
  /// keyboard): sets it and raises the click event.
  void userSetCurrentRow(int index);
  /// The view's report of a character key (Ctrl+A is 1).
  void userKeyPress(int keyAscii) {
    if (onKeyPress) onKeyPress(keyAscii);
  }

  [[nodiscard]] int topIndex() const { return topIndex_; }
  /// Clamped to the rows the list has.
  void setTopIndex(int index);
  /// Pixels over which the rows scroll sideways.
  [[nodiscard]] int horizontalExtent() const { return horizontalExtent_; }
  void setHorizontalExtent(int pixels);

  /// Extended multi-selection (Shift and Ctrl) or single selection.
  [[nodiscard]] bool multiSelect() const { return multiSelect_; }
  void setMultiSelect(bool on) { multiSelect_ = on; }
  /// Whole rows: the list shrinks to a whole number of rows; otherwise it
  /// keeps its exact height.
  [[nodiscard]] bool integralHeight() const { return integralHeight_; }
  void setIntegralHeight(bool on) { integralHeight_ = on; }
  /// Selected rows can be dragged out as text.
  [[nodiscard]] bool dragSource() const { return dragSource_; }
  void setDragSource(bool on) { dragSource_ = on; }
  /// The rows count against the window's RowTextBudget, which drops the
  /// oldest of them beyond its limit (result lists; not a table whose rows
  /// are rewritten in place).
  [[nodiscard]] bool rowTextBudgeted() const { return budget_ != nullptr; }
  void setRowTextBudgeted(bool on);
  /// Bytes of text in the list's rows.
  [[nodiscard]] std::size_t textBytes() const { return textBytes_; }

  /// Rows ever appended, and rows ever removed from the front (row 0; clear
  /// and removals further down do not count), since the control was made.
  /// The view follows a list that drops its oldest rows by them.
  [[nodiscard]] std::uint64_t appendedTotal() const { return appendedTotal_; }
  [[nodiscard]] std::uint64_t removedFrontTotal() const { return removedFrontTotal_; }

  std::function<void()> onClick;
  std::function<void(int keyAscii)> onKeyPress;

 private:
  friend class RowTextBudget;
  struct Row {
    std::string text;
    std::uint64_t serial = 0;  ///< filing order in the budget (0 when not budgeted)
    bool selected = false;
  };
  void checkRow(int index) const;
  void append(std::string text);
  /// Keeps track of the row text held, in the list and in its budget.
  void countText(std::size_t added, std::size_t removed);

  RowRing<Row> rows_;
  RowTextBudget* budget_ = nullptr;
  std::size_t textBytes_ = 0;
  std::string spare_;  ///< the buffer of the last row dropped, for addItemFrom
  int listIndex_ = -1;
  int topIndex_ = 0;
  int horizontalExtent_ = 0;
  int selectedCount_ = 0;
  bool multiSelect_ = false;
  bool integralHeight_ = true;
  bool dragSource_ = false;
  std::uint64_t appendedTotal_ = 0;
  std::uint64_t removedFrontTotal_ = 0;
};

class Timer : public Control {
 public:
  Timer(std::string name, Control* container, int intervalMs);
  [[nodiscard]] bool timerEnabled() const { return timerEnabled_; }
  void setTimerEnabled(bool on);
  [[nodiscard]] int interval() const { return interval_; }
  /// The host's report that the interval has passed: raises the tick event.
  void fire() {
    if (onTimer) onTimer();
  }
  std::function<void()> onTimer;

 private:
  int interval_ = 0;  ///< milliseconds between ticks
  bool timerEnabled_ = false;
};

}  // namespace platform
