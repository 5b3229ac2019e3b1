// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One view per control of the window: the widget that shows a control, made
// for the control's kind, with the two directions between them. The control
// is the state and the widget shows it: show() takes a change of the
// control's own properties to the widget; bind() connects the widget's user
// actions to the control's user... methods, which raise the same events as
// the program's changes. The properties every control has (place, enabled,
// visible, tooltip, colours, focus) are the window's to show. Every view also
// gives its widget what a screen reader says of it: a name (its caption, or
// for fields, lists and value labels what they hold) and its tooltip as
// plain text for description.

#include <QWidget>

#include <functional>
#include <memory>

#include "desktop/ShowQueue.h"
#include "platform/Controls.h"

namespace desktop {

class ControlView {
 public:
  /// The widget of a control, for controls that refer to others (a label's
  /// buddy); null for a control without one.
  using WidgetLookup = std::function<QWidget*(const platform::Control&)>;

  ControlView(platform::Control& control, QWidget* widget) : control_(control), widget_(widget) {}
  virtual ~ControlView() = default;
  ControlView(const ControlView&) = delete;
  ControlView& operator=(const ControlView&) = delete;

  [[nodiscard]] platform::Control& control() const { return control_; }
  [[nodiscard]] QWidget* widget() const { return widget_; }
  /// Editors and lists take the control's colours as text on base, other
  /// widgets as text on the window background.
  [[nodiscard]] virtual bool coloursOnBase() const { return false; }

  virtual void bind(const WidgetLookup&) {}
  virtual void show(platform::Change) {}

 private:
  platform::Control& control_;
  QWidget* widget_;
};

/// The view of a control, its widget made under `parent`; null for the
/// controls the window does not draw (the timer). Label captions wait in
/// `deferred`.
[[nodiscard]] std::unique_ptr<ControlView> MakeView(platform::Control& control, QWidget* parent,
                                                    ShowQueue& deferred);

}  // namespace desktop
