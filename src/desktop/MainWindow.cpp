// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <utility>

#include "desktop/AppIcon.h"
#include "desktop/ControlViews.h"
#include "desktop/Fields.h"
#include "desktop/ListView.h"
#include "desktop/QtPlatform.h"
#include "scan/RunControl.h"
#include "ui/Form1.h"

namespace desktop {

using platform::Change;
using platform::ControlKind;
using platform::SystemColor;

namespace {

constexpr const char* kFontFamily = "DejaVu Sans";
constexpr double kRegularPoints = 8.0;
constexpr double kBoldPoints = 8.25;
/// DejaVu Sans runs wider than the layout's fields allow at 8 points; this
/// condensed setting is the widest that shows the default end value,
/// "100000000000", whole in its range field: a wider text would be scrolled
/// to the caret and cut at its first digit.
constexpr int kStretch = 84;
/// The row box holds any row the scan writes (its residues stop at
/// scan::kMaxResidueText characters; the number and the marks add a few
/// dozen); a user's paste is cut to this, so that no paste can freeze the
/// window in text layout.
constexpr int kRowBoxPasteLimit = static_cast<int>(scan::kMaxResidueText) + 4096;

// System colours by role, mapped onto the application palette:
//   ButtonFace -> QPalette::Button      ButtonText -> QPalette::ButtonText
//   Window     -> QPalette::Base        WindowText -> QPalette::Text
//   ApplicationWorkspace -> QPalette::Dark (a mid grey)
QColor SystemColour(SystemColor color, QPalette::ColorGroup group) {
  const QPalette palette = QApplication::palette();
  switch (color) {
    case SystemColor::ButtonFace: return palette.color(group, QPalette::Button);
    case SystemColor::ButtonText: return palette.color(group, QPalette::ButtonText);
    case SystemColor::Window: return palette.color(group, QPalette::Base);
    case SystemColor::WindowText: return palette.color(group, QPalette::Text);
    case SystemColor::ApplicationWorkspace: return palette.color(group, QPalette::Dark);
  }
  return palette.color(group, QPalette::Text);
}

/// Paints a widget in its control's colours; the disabled look stays the
/// style's.
void ApplyColours(const ControlView& view) {
  const platform::Control& control = view.control();
  QWidget& widget = *view.widget();
  QPalette palette = widget.palette();
  const bool editor = view.coloursOnBase();
  for (const auto group : {QPalette::Active, QPalette::Inactive}) {
    const QColor fore = SystemColour(control.foreColor(), group);
    const QColor back = SystemColour(control.backColor(), group);
    if (editor) {
      palette.setColor(group, QPalette::Text, fore);
      palette.setColor(group, QPalette::Base, back);
    } else {
      palette.setColor(group, QPalette::WindowText, fore);
      palette.setColor(group, QPalette::ButtonText, fore);
      palette.setColor(group, QPalette::Window, back);
    }
  }
  widget.setPalette(palette);
}

/// Tooltips are plain text; one that Qt could take for markup ("<n>") is
/// escaped.
QString TooltipText(const std::string& text) {
  QString tip = QString::fromStdString(text);
  if (tip.contains(QChar('<')) || tip.contains(QChar('&'))) {
    tip = QStringLiteral("<p style='white-space:pre'>%1</p>").arg(tip.toHtmlEscaped());
  }
  return tip;
}

/// The key code the form's key-down handling expects for a Qt key; 0 for a
/// key it has no code for.
int KeyCode(const QKeyEvent& event) {
  const int key = event.key();
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) return key;
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return 112 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: case Qt::Key_Backtab: return 9;
    case Qt::Key_Return: case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Pause: return 19;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    default: return 0;
  }
}

}  // namespace

// ---------------------------------------------------------------------------

MainWindow::MainWindow(ui::Form1& form, QtPlatform& platform, double dpi)
    : QWidget(nullptr), form_(form), platform_(platform) {
  scale_.dpi = dpi > 0 ? dpi : screen()->logicalDotsPerInchX();
  scale_.step = TwipScale::StepFor(screen()->devicePixelRatio());
  createWidgets();
  arrangeStacking();
  applyTabOrder();
  fitTabStops();
  bindWindow();
  bindControls();
  bindFocus();
  bindKeys();
  bindTimer();
  platform_.attach(this);
  platform_.showThrough(&deferred_);
}

MainWindow::~MainWindow() {
  platform_.showThrough(nullptr);
  form_.observer = nullptr;
  for (platform::Control* control : form_.controls()) control->observer = nullptr;
  // The widgets go before the views that their signals report to.
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
}

namespace {
QFont WindowFont(double points, QFont::Weight weight) {
  QFont font(kFontFamily);
  font.setPointSizeF(points);
  font.setWeight(weight);
  font.setStretch(kStretch);
  return font;
}
}  // namespace

QFont MainWindow::RegularFont() { return WindowFont(kRegularPoints, QFont::Normal); }

QFont MainWindow::BoldFont() { return WindowFont(kBoldPoints, QFont::Bold); }

QWidget* MainWindow::widgetOf(const platform::Control& control) const {
  const auto found = widgets_.find(&control);
  return found == widgets_.end() ? nullptr : found->second;
}

// ---------------------------------------------------------------------------
// Create

void MainWindow::createWidgets() {
  setObjectName(QString::fromStdString(form_.name()));
  setWindowTitle(QString::fromStdString(form_.caption()));
  setWindowIcon(AppIcon());
  // Fixed single border: minimise and close, no maximise, no resizing.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFont(RegularFont());
  setAutoFillBackground(true);
  placeWindow();

  // Controls come in creation order, so a container is always made before
  // what it holds.
  for (platform::Control* control : form_.controls()) {
    QWidget* parent = this;
    if (control->container() != nullptr && control->container() != &form_) {
      parent = widgetOf(*control->container());
    }
    std::unique_ptr<ControlView> view = MakeView(*control, parent, deferred_);
    if (view == nullptr) continue;
    QWidget* widget = view->widget();
    widget->setObjectName(QString::fromStdString(control->name()));
    if (control->bold()) widget->setFont(BoldFont());
    widget->setEnabled(control->enabled());
    widget->setToolTip(TooltipText(control->tooltip()));
    ApplyColours(*view);
    widgets_[control] = widget;
    controls_[widget] = control;
    views_[control] = std::move(view);
    place(*control, widget);
    widget->setVisible(control->visible());
  }
  dressWidgets();
}

void MainWindow::dressWidgets() {
  // The status text is opaque: it lies above the two counts and covers
  // them. Other labels let their container's background show.
  widgetOf(form_.stTime)->setAutoFillBackground(true);
  // The row box always shows its vertical scroll bar; the status box is a
  // bare area of the window, with neither border nor scroll bar.
  auto* rowBox = static_cast<AreaField*>(widgetOf(form_.txSelect));
  rowBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  rowBox->setPasteLimit(kRowBoxPasteLimit);
  // Its height holds one line and part of the next: only whole lines show.
  // The status box has no scroll bar: a longer status shows whole in its
  // tooltip (AreaField).
  rowBox->setWholeLinesOnly(true);
  auto* status = static_cast<AreaField*>(widgetOf(form_.txErr));
  status->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  status->setFrameShape(QFrame::NoFrame);
  status->setWholeLinesOnly(true);
  // The small option fields centre their short values.
  for (const platform::TextBox* centred :
       {&form_.txLogB, &form_.txLogx, &form_.txExp, &form_.txCubeRoot}) {
    static_cast<LineField*>(widgetOf(*centred))->setAlignment(Qt::AlignCenter);
  }
}

void MainWindow::arrangeStacking() {
  // Later siblings lie above earlier ones; two overlaps need more than the
  // creation order: the Detect Pseudoprimes group lies above the option
  // frame it sits in, and the status text covers the two counts below it.
  widgetOf(form_.frModTest)->raise();
  widgetOf(form_.stTime)->raise();
}

void MainWindow::applyTabOrder() {
  QWidget* previous = nullptr;
  for (platform::Control* control : form_.tabOrder()) {
    QWidget* widget = widgetOf(*control);
    if (widget == nullptr) continue;
    if (previous != nullptr) QWidget::setTabOrder(previous, widget);
    previous = widget;
  }
}

void MainWindow::placeWindow() {
  setFixedSize(scale_.px(form_.width() - ui::kBorderTwips), scale_.px(form_.height()));
}

void MainWindow::fitTabStops() {
  const QRect shown = rect();
  for (auto [control, widget] : widgets_) {
    if (!focusPolicies_.contains(widget)) focusPolicies_.insert(widget, widget->focusPolicy());
    const Qt::FocusPolicy own = focusPolicies_.value(widget);
    if (own == Qt::NoFocus) continue;
    const QRect place(widget->mapTo(this, QPoint(0, 0)), widget->size());
    widget->setFocusPolicy(place.intersects(shown) ? own : Qt::NoFocus);
  }
}

void MainWindow::place(platform::Control& control, QWidget* widget) {
  QRect rect = scale_.rect(control.rect());
  if (auto* list = qobject_cast<ListView*>(widget)) rect.setHeight(list->fittedHeight(rect.height()));
  widget->setGeometry(rect);
}

QPoint MainWindow::FramePlace(QSize frame, const QRect& available) {
  const auto axis = [](int size, int start, int room) {
    const int centred = start + (room - size) / 2;
    return std::max(start, std::min(centred, start + room - size));
  };
  return {axis(frame.width(), available.left(), available.width()),
          axis(frame.height(), available.top(), available.height())};
}

void MainWindow::showCentred() {
  // move() places the frame's corner; the frame's size is known once the
  // window manager has framed the window, and until then the window's own
  // size stands for it.
  move(FramePlace(frameGeometry().size(), screen()->availableGeometry()));
  awaitingFrame_ = true;
  show();
  // A window manager that frames no window, or never says so, leaves it
  // where it is.
  QTimer::singleShot(2000, this, [this] { awaitingFrame_ = false; });
}

bool MainWindow::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (awaitingFrame_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
      frameGeometry().size() != size()) {
    // Centred by the real frame, and on the screen with its title bar.
    awaitingFrame_ = false;
    windowHandle()->setFramePosition(FramePlace(frameGeometry().size(), screen()->availableGeometry()));
  }
  return handled;
}

// ---------------------------------------------------------------------------
// Bind

void MainWindow::bindWindow() {
  form_.observer = [this](Change change) {
    if (change == Change::Geometry) {
      placeWindow();
      fitTabStops();
    }
  };
}

void MainWindow::bindControls() {
  const ControlView::WidgetLookup lookup = [this](const platform::Control& control) {
    return widgetOf(control);
  };
  for (platform::Control* control : form_.controls()) {
    const auto found = views_.find(control);
    if (found == views_.end()) continue;
    ControlView* bound = found->second.get();
    control->observer = [this, bound](Change change) { onChange(*bound, change); };
    bound->bind(lookup);
  }
}

void MainWindow::bindFocus() {
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    for (QWidget* widget = now; widget != nullptr && widget != this;
         widget = widget->parentWidget()) {
      if (platform::Control* control = controls_.value(widget, nullptr)) {
        control->userFocus();
        return;
      }
    }
  });
}

void MainWindow::bindKeys() { qApp->installEventFilter(this); }

void MainWindow::bindTimer() {
  // A single-shot precise timer, re-armed after every wake-up for the time
  // the pacer asks: it never lets the clock see an interval shorter than
  // the timer's (see timing/TickPacer.h).
  timer1_.setSingleShot(true);
  timer1_.setTimerType(Qt::PreciseTimer);
  connect(&timer1_, &QTimer::timeout, this, [this] {
    const int wait = pacer_.wake(form_);
    // The tick may have ended the run and disabled the timer.
    if (form_.Timer1.timerEnabled() && !timer1_.isActive()) timer1_.start(wait);
  });
  const auto follow = [this] {
    if (form_.Timer1.timerEnabled()) {
      pacer_.start(platform_.tickCount());
      timer1_.start(form_.Timer1.interval() + 1);
    } else {
      timer1_.stop();
    }
  };
  form_.Timer1.observer = [follow](Change change) {
    if (change == Change::TimerState) follow();
  };
  follow();
}

void MainWindow::onChange(ControlView& view, Change change) {
  platform::Control& control = view.control();
  QWidget* widget = view.widget();
  switch (change) {
    case Change::Geometry:
      place(control, widget);
      fitTabStops();
      return;
    case Change::Enabled: widget->setEnabled(control.enabled()); return;
    case Change::Visible: widget->setVisible(control.visible()); return;
    case Change::Tooltip: widget->setToolTip(TooltipText(control.tooltip())); return;
    case Change::Colors: ApplyColours(view); return;
    case Change::Focus:
      if (!widget->hasFocus()) widget->setFocus(Qt::OtherFocusReason);
      return;
    default: view.show(change); return;
  }
}

// ---------------------------------------------------------------------------
// Keys and closing

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* target = qobject_cast<QWidget*>(watched);
  if (target == nullptr || target->window() != this) return false;
  // A key press travels from the focus widget up its parents; the form
  // sees it once, at its first receiver. An open popup keeps its keys.
  QWidget* focus = QApplication::focusWidget();
  if (target != (focus != nullptr ? focus : this)) return false;
  if (QApplication::activePopupWidget() != nullptr) return false;

  auto* key = static_cast<QKeyEvent*>(event);
  const int code = KeyCode(*key);
  if (code != 0 && !form_.userKeyDown(code)) return true;
  if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
      !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    pressDefaultButton();
    return true;
  }
  return false;
}

void MainWindow::pressDefaultButton() {
  // A focused button takes Enter itself; elsewhere the default button does.
  if (auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget())) {
    if (controls_.contains(focused)) {
      focused->click();
      return;
    }
  }
  for (platform::Control* control : form_.controls()) {
    if (control->kind() != ControlKind::Button) continue;
    if (!static_cast<platform::Button*>(control)->isDefault()) continue;
    auto* button = static_cast<QPushButton*>(widgetOf(*control));
    if (button->isEnabled() && button->isVisible()) button->click();
    return;
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The form's unload handling ends the program at once, also mid-run.
  form_.userClose();
  event->accept();
}

}  // namespace desktop
