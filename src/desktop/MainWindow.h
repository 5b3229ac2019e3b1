// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window over Form1: one widget per control object, kept in step with
// it. The control is the state and the widget shows it: each control's
// observer updates its widget, and the widget reports the user's actions
// through the control's user... methods, which raise the same events as the
// program's changes (the views of ControlViews.h do both for each kind).
// Built in two steps: create (views and widgets, fonts, places, stacking,
// tab order), then bind (observers, signals, focus, keys, timer).

#include <QFont>
#include <QHash>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <unordered_map>

#include "desktop/ControlViews.h"
#include "desktop/Twips.h"
#include "platform/Controls.h"
#include "timing/TickPacer.h"

namespace ui {
class Form1;
}

namespace desktop {

class QtPlatform;

class MainWindow : public QWidget {
 public:
  /// `dpi` 0 takes the logical DPI of the screen the window opens on.
  MainWindow(ui::Form1& form, QtPlatform& platform, double dpi = 0);
  ~MainWindow() override;

  [[nodiscard]] ui::Form1& form() const { return form_; }
  [[nodiscard]] const TwipScale& scale() const { return scale_; }
  /// The widget of a control; null for the timer.
  [[nodiscard]] QWidget* widgetOf(const platform::Control& control) const;
  /// Shows the window centred on its screen, its frame (title bar
  /// included) on the screen's available area.
  void showCentred();
  /// Where a frame of `frame` size goes: centred on `available` and moved
  /// inside it; a frame too large for it keeps its top left corner (the
  /// title bar and the window menu) on it.
  [[nodiscard]] static QPoint FramePlace(QSize frame, const QRect& available);

  /// The font of the regular text (the window's and the lists') and of the
  /// bold headings and buttons.
  [[nodiscard]] static QFont RegularFont();
  [[nodiscard]] static QFont BoldFont();

 protected:
  void closeEvent(QCloseEvent* event) override;
  /// Key preview: every key press in the window reaches the form's key-down
  /// handling before the focused widget; Enter presses the default button.
  bool eventFilter(QObject* watched, QEvent* event) override;
  /// Places the window again once its frame is known.
  bool event(QEvent* event) override;

 private:
  // Create.
  void createWidgets();
  void dressWidgets();
  void arrangeStacking();
  void applyTabOrder();
  // Bind.
  void bindWindow();
  void bindControls();
  void bindFocus();
  void bindKeys();
  void bindTimer();

  void place(platform::Control& control, QWidget* widget);
  void placeWindow();
  /// Takes controls that lie wholly outside the window (the right column of
  /// the collapsed layout) out of the Tab chain, and puts them back when
  /// the window shows them again.
  void fitTabStops();
  void onChange(ControlView& view, platform::Change change);
  void pressDefaultButton();

  ui::Form1& form_;
  QtPlatform& platform_;
  TwipScale scale_;
  std::unordered_map<const platform::Control*, QWidget*> widgets_;
  QHash<const QWidget*, platform::Control*> controls_;
  QHash<QWidget*, Qt::FocusPolicy> focusPolicies_;  ///< each widget's own, from its view
  ShowQueue deferred_;  ///< captions on their way to the labels
  std::unordered_map<platform::Control*, std::unique_ptr<ControlView>> views_;
  /// showCentred has placed the window before the window manager framed
  /// it: the first move or resize that shows the frame places it again.
  bool awaitingFrame_ = false;
  QTimer timer1_;             ///< wakes pacer_, which fires Timer1's ticks
  timing::TickPacer pacer_;
};

}  // namespace desktop
