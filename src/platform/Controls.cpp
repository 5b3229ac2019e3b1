// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Controls.h"

#include <algorithm>
#include <utility>

#include "platform/NumberText.h"
#include "platform/RunError.h"

namespace platform {

// ---------------------------------------------------------------------------
// Control

Control::Control(std::string name, ControlKind kind, Control* container, Rect twips)
    : name_(std::move(name)), kind_(kind), container_(container), rect_(twips) {
  // The window sets form_ to itself in its own constructor; a control
  // joins the window of its container.
  if (kind != ControlKind::Form && container != nullptr) {
    // The window is read from the container once, here, so the container must already belong to
    // its window. Under a container without one, the control keeps a null window and is not listed
    // among any window's controls.
    form_ = container->form_;
    if (form_ != nullptr) form_->controls_.push_back(this);
  }
}

// In the setters of this group the new value is stored before the observer runs, so an observer
// that reads the property back sees it, and setting an equal value tells nobody.
void Control::setLeft(int twips) {
  if (rect_.left == twips) return;
  rect_.left = twips;
  notify(Change::Geometry);
}
void Control::setTop(int twips) {
  if (rect_.top == twips) return;
  rect_.top = twips;
  notify(Change::Geometry);
}
void Control::setWidth(int twips) {
  if (rect_.width == twips) return;
  rect_.width = twips;
  notify(Change::Geometry);
}
void Control::setHeight(int twips) {
  if (rect_.height == twips) return;
  rect_.height = twips;
  notify(Change::Geometry);
}

void Control::setEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  notify(Change::Enabled);
}

void Control::setVisible(bool on) {
  if (visible_ == on) return;
  visible_ = on;
  notify(Change::Visible);
}

void Control::setTooltip(std::string text) {
  if (tooltip_ == text) return;
  tooltip_ = std::move(text);
  notify(Change::Tooltip);
}

void Control::setForeColor(SystemColor color) {
  if (foreColor_ == color) return;
  foreColor_ = color;
  notify(Change::Colors);
}

void Control::setBackColor(SystemColor color) {
  if (backColor_ == color) return;
  backColor_ = color;
  notify(Change::Colors);
}

// The window's active control is switched before the event is raised, so a handler that sets the
// focus here again returns at once, and one that sends it elsewhere has its choice kept. The
// control that loses the focus gets no notification of its own.
void Control::setFocus() {
  if (form_ == nullptr || form_->activeControl_ == this) return;
  form_->activeControl_ = this;
  notify(Change::Focus);
  if (onGotFocus) onGotFocus();
}

bool Control::hasFocus() const { return form_ != nullptr && form_->activeControl_ == this; }

// ---------------------------------------------------------------------------
// Form

Form::Form(std::string name, std::string caption, Rect twips)
    : Control(std::move(name), ControlKind::Form, nullptr, twips), caption_(std::move(caption)) {
  // The base constructor skipped registration for a Form, which keeps the window out of its own
  // control list. Controls made inside it afterwards copy this pointer.
  form_ = this;
}

// The handler receives this local copy by reference. If it writes 0, the result is false and the
// view knows the key was swallowed; with no handler, a nonzero code gives true.
bool Form::userKeyDown(int keyCode) {
  if (onKeyDown) onKeyDown(keyCode);
  return keyCode != 0;
}

// ---------------------------------------------------------------------------
// Frame, Label, Button

Frame::Frame(std::string name, Control* container, Rect twips, FrameStyle style,
             std::string caption, std::string tooltip)
    : Control(std::move(name), ControlKind::Frame, container, twips),
      style_(style),
      caption_(std::move(caption)) {
  setTooltip(std::move(tooltip));
}

Label::Label(std::string name, Control* container, Rect twips, std::string caption)
    : Control(std::move(name), ControlKind::Label, container, twips), caption_(std::move(caption)) {}

void Label::setCaption(std::string text) {
  caption_ = std::move(text);
  notify(Change::Caption);
}

Button::Button(std::string name, Control* container, Rect twips, std::string caption)
    : Control(std::move(name), ControlKind::Button, container, twips), caption_(std::move(caption)) {}

void Button::setCaption(std::string text) {
  if (caption_ == text) return;
  caption_ = std::move(text);
  notify(Change::Caption);
}

// ---------------------------------------------------------------------------
// TextBox

TextBox::TextBox(std::string name, Control* container, Rect twips, std::string text,
                 std::string tooltip)
    : Control(std::move(name), ControlKind::TextBox, container, twips), text_(std::move(text)) {
  setTooltip(std::move(tooltip));
  setForeColor(SystemColor::WindowText);
  setBackColor(SystemColor::Window);
}

// Text, change count and selection are all updated before the observer and the change event run,
// so a handler sees them in agreement. For the new text "123" the caret ends at 3 after a user's
// edit and at 0 after setText. An identical text leaves the selection and the count as they were.
void TextBox::replaceText(std::string text, bool caretAtEnd) {
  if (text_ == text) return;
  text_ = std::move(text);
  ++changeCount_;
  selStart_ = caretAtEnd ? static_cast<int>(CharCount(text_)) : 0;
  selLength_ = 0;
  notify(Change::Caption);
  if (onChange) onChange();
}

void TextBox::setSelection(int start, int length) {
  const int count = static_cast<int>(CharCount(text_));
  // The start is clamped first, so the range left for the length cannot be negative. With 5
  // characters, start 3 and length 10 become 3 and 2, while start 9 becomes 5 with length 0.
  start = std::clamp(start, 0, count);
  length = std::clamp(length, 0, count - start);
  if (start == selStart_ && length == selLength_) return;
  selStart_ = start;
  selLength_ = length;
  notify(Change::TextSelection);
}

void TextBox::selectAll() { setSelection(0, static_cast<int>(CharCount(text_))); }

// ---------------------------------------------------------------------------
// CheckBox

CheckBox::CheckBox(std::string name, Control* container, Rect twips, std::string caption,
                   std::string tooltip)
    : Control(std::move(name), ControlKind::CheckBox, container, twips),
      caption_(std::move(caption)) {
  setTooltip(std::move(tooltip));
}

void CheckBox::setCaption(std::string text) {
  if (caption_ == text) return;
  caption_ = std::move(text);
  notify(Change::Caption);
}

// The new state is stored before the click event, so a handler that sets the same state again ends
// there instead of recursing.
void CheckBox::setChecked(bool on) {
  if (checked_ == on) return;
  checked_ = on;
  notify(Change::Checked);
  if (onClick) onClick();
}

// ---------------------------------------------------------------------------
// ComboBox

ComboBox::ComboBox(std::string name, Control* container, Rect twips,
                   std::vector<std::string> items, std::string tooltip)
    : Control(std::move(name), ControlKind::ComboBox, container, twips), items_(std::move(items)) {
  setTooltip(std::move(tooltip));
  setForeColor(SystemColor::WindowText);
  setBackColor(SystemColor::Window);
}

void ComboBox::setListIndex(int index) {
  // The size is cast to int because in an unsigned comparison -1 would turn into a huge number and
  // be refused, though it is the valid way to choose nothing.
  if (index < -1 || index >= static_cast<int>(items_.size())) throw RunError(ErrorKind::OutOfRange);
  if (index == listIndex_) return;
  listIndex_ = index;
  notify(Change::ListIndex);
  if (onClick) onClick();
}

void ComboBox::userChoose(int index) {
  // A bad index from the view is dropped quietly where setListIndex raises, and -1 counts as bad
  // here: the user cannot choose nothing.
  if (index < 0 || index >= static_cast<int>(items_.size())) return;
  if (index != listIndex_) {
    listIndex_ = index;
    notify(Change::ListIndex);
  }
  if (onClick) onClick();
}

// ---------------------------------------------------------------------------
// ListBox

ListBox::ListBox(std::string name, Control* container, Rect twips, std::string tooltip)
    : Control(std::move(name), ControlKind::ListBox, container, twips) {
  setTooltip(std::move(tooltip));
  setForeColor(SystemColor::WindowText);
  setBackColor(SystemColor::Window);
}

void ListBox::checkRow(int index) const {
  if (index < 0 || index >= listCount()) throw RunError(ErrorKind::OutOfRange);
}

std::uint64_t ListBox::filingSerial(int index) const {
  checkRow(index);
  return rows_[static_cast<std::size_t>(index)].serial;
}

// The result refers to the row's own string, so a caller that needs the text beyond a change to
// the list must copy it.
const std::string& ListBox::list(int index) const {
  checkRow(index);
  return rows_[static_cast<std::size_t>(index)].text;
}

const std::string& ListBox::rowOrEmpty(int index) const {
  // Static, so that the returned reference stays valid after the call.
  static const std::string empty;
  if (index < 0 || index >= listCount()) return empty;
  return rows_[static_cast<std::size_t>(index)].text;
}

// Takes the list out of its budget before its rows go. The budget lives in the window, so the
// window's Form part must outlive its budgeted lists.
ListBox::~ListBox() { setRowTextBudgeted(false); }

void ListBox::setRowTextBudgeted(bool on) {
  // A list without a window has no budget to join, so switching it on there leaves the list
  // unbudgeted.
  RowTextBudget* budget = on && form() != nullptr ? &form()->rowTextBudget() : nullptr;
  if (budget == budget_) return;
  if (budget_ != nullptr) budget_->leave(*this);
  budget_ = budget;
  if (budget_ != nullptr) budget_->join(*this);
}

void ListBox::countText(std::size_t added, std::size_t removed) {
  // The counts are unsigned, so the removed bytes must have been counted before, or the total
  // wraps. Replacing 30 bytes by 12 in a list of 100 gives 100 + 12 - 30 = 82.
  textBytes_ = textBytes_ + added - removed;
  if (budget_ != nullptr) budget_->used_ = budget_->used_ + added - removed;
}

void ListBox::append(std::string text) {
  // Taken before the text is moved into the row, after which its size can no longer be relied on.
  const std::size_t size = text.size();
  rows_.push_back(Row{std::move(text), budget_ != nullptr ? budget_->nextSerial() : 0, false});
  ++appendedTotal_;
  countText(size, 0);
  notify(Change::RowAppended);
  // Enforced last, so the observer hears of the new row before any removal this causes. The list
  // may therefore hold no more rows after the call than before it.
  if (budget_ != nullptr) budget_->enforce();
}

void ListBox::addItem(std::string text) { append(std::move(text)); }

void ListBox::addItemFrom(std::string_view text) {
  // A spare buffer far larger than the text would hold memory that the
  // row-text budget does not count: such a row gets a buffer of its own.
  std::string row;
  // For a text of 20 bytes the limit is 2 * 20 + 64 = 104: a spare buffer of 100 is reused, one of
  // 500 is not.
  if (spare_.capacity() <= 2 * text.size() + 64) row = std::move(spare_);
  spare_ = std::string();
  row.assign(text);
  append(std::move(row));
}

void ListBox::removeItem(int index) {
  checkRow(index);
  const auto at = static_cast<std::size_t>(index);
  if (rows_[at].selected) --selectedCount_;
  // Selection and bytes are settled while the row is intact; its text may be moved out just below.
  countText(0, rows_[at].text.size());
  // The dropped row's buffer serves the next addItemFrom; the larger of
  // the two is kept.
  if (rows_[at].text.capacity() > spare_.capacity()) spare_ = std::move(rows_[at].text);
  // The front is tested first so that removing the only row also counts as a removal from the
  // front.
  if (index == 0) {
    rows_.pop_front();
    ++removedFrontTotal_;
  } else if (at + 1 == rows_.size()) {
    rows_.pop_back();
  } else {
    rows_.erase(at);
  }
  // Rows after the removed one move up by one; the current and top rows
  // follow the rows they pointed at.
  if (listIndex_ == index) listIndex_ = -1;
  else if (listIndex_ > index) --listIndex_;
  // With top row 10, removing row 3 makes it 9. Removing row 10 itself leaves 10, now the
  // following row, unless that was the last one; the clamp then steps back, and gives 0 for an
  // empty list.
  if (topIndex_ > index) --topIndex_;
  topIndex_ = std::clamp(topIndex_, 0, std::max(0, listCount() - 1));
  // The only notification, even if the current row, top row or selection count changed too, so an
  // observer has to read those again.
  notify(Change::RowRemoved);
}

void ListBox::clear() {
  // Must come before anything resets the byte count: it takes exactly this list's bytes off the
  // shared budget and brings the list's own count to 0.
  countText(0, textBytes_);
  rows_.clear();
  selectedCount_ = 0;
  listIndex_ = -1;
  topIndex_ = 0;
  notify(Change::RowsCleared);
}

void ListBox::setRowText(int index, std::string text) {
  checkRow(index);
  std::string& row = rows_[static_cast<std::size_t>(index)].text;
  if (row == text) return;
  // Counted before the move, while both the old and the new length can still be read.
  countText(text.size(), row.size());
  row = std::move(text);
  notify(Change::RowText);
  // A longer text can push the budget over its limit and cost old rows, so the index may name a
  // different row afterwards.
  if (budget_ != nullptr) budget_->enforce();
}

bool ListBox::selected(int index) const {
  checkRow(index);
  return rows_[static_cast<std::size_t>(index)].selected;
}

void ListBox::setSelected(int index, bool on) {
  checkRow(index);
  Row& row = rows_[static_cast<std::size_t>(index)];
  if (row.selected == on) return;
  // In single selection the count restarts from 0 and ends at 1 below. Switching a row off needs
  // no sweep, and one notification covers both the dropped and the chosen row.
  if (!multiSelect_ && on) {
    // Single selection: choosing a row drops the one chosen before.
    for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i].selected = false;
    selectedCount_ = 0;
  }
  row.selected = on;
  selectedCount_ += on ? 1 : -1;
  notify(Change::RowSelection);
}

int ListBox::selCount() const { return selectedCount_; }

// Unlike the drop-down list's setter, this raises no click event; only the user's path below does.
void ListBox::setListIndex(int index) {
  if (index < -1 || index >= listCount()) throw RunError(ErrorKind::OutOfRange);
  if (index == listIndex_) return;
  listIndex_ = index;
  notify(Change::ListIndex);
}

void ListBox::userSetCurrentRow(int index) {
  // Filtering here keeps setListIndex from raising on a bad report. The click event follows even
  // when the current row stays the same.
  if (index < -1 || index >= listCount()) return;
  setListIndex(index);
  if (onClick) onClick();
}

void ListBox::setTopIndex(int index) {
  index = std::clamp(index, 0, std::max(0, listCount() - 1));
  if (index == topIndex_) return;
  topIndex_ = index;
  notify(Change::TopIndex);
}

void ListBox::setHorizontalExtent(int pixels) {
  pixels = std::max(0, pixels);
  if (pixels == horizontalExtent_) return;
  horizontalExtent_ = pixels;
  notify(Change::HorizontalExtent);
}

// ---------------------------------------------------------------------------
// Timer

Timer::Timer(std::string name, Control* container, int intervalMs)
    : Control(std::move(name), ControlKind::Timer, container, Rect{}), interval_(intervalMs) {
  // Controls start out visible; a timer has an empty rectangle and nothing to show.
  setVisible(false);
}

// Only records the state and tells the observer. No clock runs here: ticks come from the host
// calling fire, which does not look at this flag.
void Timer::setTimerEnabled(bool on) {
  if (timerEnabled_ == on) return;
  timerEnabled_ = on;
  notify(Change::TimerState);
}

}  // namespace platform
