#include "desktop/MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTextCursor>

#include <utility>

#include "desktop/AppIcon.h"
#include "desktop/Fields.h"
#include "desktop/ListView.h"
#include "desktop/QtPlatform.h"
#include "desktop/TextMapping.h"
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
/// style's. Editors and lists take the colours as text on base, everything
/// else as text on the window background.
void ApplyColours(const platform::Control& control, QWidget& widget) {
  QPalette palette = widget.palette();
  const bool editor = control.kind() == ControlKind::TextBox ||
                      control.kind() == ControlKind::ListBox ||
                      control.kind() == ControlKind::ComboBox;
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

// ---------------------------------------------------------------------------
// Text boxes: the same steps over the single- and the multi-line editor.

QString EditorText(const LineField& field) { return field.text(); }
QString EditorText(const AreaField& field) { return field.toPlainText(); }
void SetEditorText(LineField& field, const QString& text) { field.setText(text); }
void SetEditorText(AreaField& field, const QString& text) { field.setPlainText(text); }

std::pair<int, int> EditorSelection(const LineField& field) {
  if (field.hasSelectedText()) {
    return {field.selectionStart(), static_cast<int>(field.selectedText().size())};
  }
  return {field.cursorPosition(), 0};
}
std::pair<int, int> EditorSelection(const AreaField& field) {
  const QTextCursor cursor = field.textCursor();
  return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}
void SetEditorSelection(LineField& field, int start, int length) {
  if (length == 0) field.setCursorPosition(start);
  else field.setSelection(start, length);
}
void SetEditorSelection(AreaField& field, int start, int length) {
  QTextCursor cursor(field.document());
  cursor.setPosition(start);
  cursor.setPosition(start + length, QTextCursor::KeepAnchor);
  field.setTextCursor(cursor);
}

/// The control's selection into the editor.
template <class Field>
void ShowSelection(const platform::TextBox& box, Field& field) {
  if (field.syncing) return;
  field.syncing = true;
  const bool multi = box.multiLine();
  const int start = ViewIndex(box.text(), box.selStart(), multi);
  const int end = ViewIndex(box.text(), box.selStart() + box.selLength(), multi);
  SetEditorSelection(field, start, end - start);
  field.syncing = false;
}

/// The control's text into the editor, when it differs from what the editor
/// shows (the echo of the user's own edit does not).
template <class Field>
void ShowText(const platform::TextBox& box, Field& field) {
  const QString text = ViewText(box.text(), box.multiLine());
  if (text == EditorText(field)) return;
  field.syncing = true;
  SetEditorText(field, text);
  field.syncing = false;
  ShowSelection(box, field);
}

/// The editor's selection into the control.
template <class Field>
void ReportSelection(platform::TextBox& box, Field& field) {
  if (field.syncing) return;
  const bool multi = box.multiLine();
  if (ViewText(box.text(), multi) != EditorText(field)) return;
  const auto [start, length] = EditorSelection(field);
  const int modelStart = ModelIndex(box.text(), start, multi);
  const int modelEnd = ModelIndex(box.text(), start + length, multi);
  field.syncing = true;
  box.setSelection(modelStart, modelEnd - modelStart);
  field.syncing = false;
}

/// The user's edit into the control; its handlers may rewrite the text.
template <class Field>
void ReportEdit(platform::TextBox& box, Field& field) {
  if (field.syncing) return;
  box.userEdit(ModelText(EditorText(field), box.multiLine()));
  ReportSelection(box, field);
}

}  // namespace

// ---------------------------------------------------------------------------

MainWindow::MainWindow(ui::Form1& form, QtPlatform& platform, double dpi)
    : QWidget(nullptr), form_(form), platform_(platform) {
  scale_.dpi = dpi > 0 ? dpi : screen()->logicalDotsPerInchX();
  createWidgets();
  arrangeStacking();
  applyTabOrder();
  bindWindow();
  bindControls();
  bindFocus();
  bindKeys();
  bindTimer();
  platform_.attach(this);
}

MainWindow::~MainWindow() {
  form_.observer = nullptr;
  for (platform::Control* control : form_.controls()) control->observer = nullptr;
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
    QWidget* widget = createWidget(*control, parent);
    if (widget == nullptr) continue;
    widget->setObjectName(QString::fromStdString(control->name()));
    if (control->bold()) widget->setFont(BoldFont());
    widget->setEnabled(control->enabled());
    widget->setToolTip(TooltipText(control->tooltip()));
    ApplyColours(*control, *widget);
    widgets_[control] = widget;
    controls_[widget] = control;
    place(*control, widget);
    widget->setVisible(control->visible());
  }
}

QWidget* MainWindow::createWidget(platform::Control& control, QWidget* parent) {
  switch (control.kind()) {
    case ControlKind::Frame: {
      auto& frame = static_cast<platform::Frame&>(control);
      switch (frame.style()) {
        case platform::FrameStyle::Borderless: {
          auto* widget = new QWidget(parent);
          widget->setAutoFillBackground(true);
          return widget;
        }
        case platform::FrameStyle::Line: {
          auto* line = new QFrame(parent);
          line->setFrameShape(QFrame::HLine);
          line->setFrameShadow(QFrame::Sunken);
          return line;
        }
        case platform::FrameStyle::GroupBox: {
          auto* group = new QGroupBox(QString::fromStdString(frame.caption()), parent);
          group->setAutoFillBackground(true);
          // The caption sits in the top border line, with the line broken
          // behind it, so that the contents keep the room the layout gives
          // them below the caption; the style's own group box draws the
          // caption above a frame that starts a text line lower.
          group->setStyleSheet(QStringLiteral(
              "QGroupBox { border: 1px solid palette(mid); border-radius: 2px;"
              " margin-top: 0.5em; }"
              "QGroupBox::title { subcontrol-origin: margin; left: 6px; padding: 0 2px;"
              " background-color: palette(window); }"));
          return group;
        }
      }
      return nullptr;
    }
    case ControlKind::Label: {
      auto& label = static_cast<platform::Label&>(control);
      auto* widget = new QLabel(parent);
      widget->setTextFormat(Qt::PlainText);
      widget->setText(QString::fromStdString(label.caption()));
      widget->setAlignment((label.alignRight() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
      // The status text is opaque: it lies above the two counts and covers
      // them. Other labels let their container's background show.
      widget->setAutoFillBackground(&label == &form_.stTime);
      return widget;
    }
    case ControlKind::TextBox: {
      auto& box = static_cast<platform::TextBox&>(control);
      if (box.multiLine()) {
        auto* field = new AreaField(parent);
        field->setPlainText(ViewText(box.text(), true));
        if (&box == &form_.txSelect) field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        else field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The status box is a bare area of the window, without a border.
        if (&box == &form_.txErr) field->setFrameShape(QFrame::NoFrame);
        return field;
      }
      auto* field = new LineField(parent);
      field->setText(ViewText(box.text(), false));
      // The small option fields centre their short values.
      for (const platform::TextBox* centred :
           {&form_.txLogB, &form_.txLogx, &form_.txExp, &form_.txCubeRoot}) {
        if (&box == centred) field->setAlignment(Qt::AlignCenter);
      }
      return field;
    }
    case ControlKind::CheckBox: {
      auto& box = static_cast<platform::CheckBox&>(control);
      auto* widget = new QCheckBox(QString::fromStdString(box.caption()), parent);
      widget->setChecked(box.checked());
      widget->setFocusPolicy(Qt::StrongFocus);
      return widget;
    }
    case ControlKind::ComboBox: {
      auto& box = static_cast<platform::ComboBox&>(control);
      auto* widget = new DropDownList(parent);
      for (const std::string& item : box.items()) widget->addItem(QString::fromStdString(item));
      widget->setCurrentIndex(box.listIndex());
      return widget;
    }
    case ControlKind::ListBox:
      return new ListView(static_cast<platform::ListBox&>(control), parent);
    case ControlKind::Button: {
      auto& button = static_cast<platform::Button&>(control);
      auto* widget = new QPushButton(QString::fromStdString(button.caption()), parent);
      widget->setDefault(button.isDefault());
      widget->setAutoDefault(false);
      widget->setFocusPolicy(Qt::StrongFocus);
      return widget;
    }
    case ControlKind::Timer:
    case ControlKind::Form:
      return nullptr;
  }
  return nullptr;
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

void MainWindow::place(platform::Control& control, QWidget* widget) {
  QRect rect = scale_.rect(control.rect());
  if (auto* list = qobject_cast<ListView*>(widget)) rect.setHeight(list->fittedHeight(rect.height()));
  widget->setGeometry(rect);
}

void MainWindow::showCentred() {
  const QRect screenArea = screen()->availableGeometry();
  move(screenArea.center() - QPoint(width() / 2, height() / 2));
  show();
}

// ---------------------------------------------------------------------------
// Bind

void MainWindow::bindWindow() {
  form_.observer = [this](Change change) {
    if (change == Change::Geometry) placeWindow();
  };
}

void MainWindow::bindControls() {
  for (platform::Control* control : form_.controls()) {
    QWidget* widget = widgetOf(*control);
    control->observer = [this, control, widget](Change change) {
      onChange(*control, widget, change);
    };
    switch (control->kind()) {
      case ControlKind::Label: {
        auto* label = static_cast<platform::Label*>(control);
        if (label->buddy != nullptr) {
          static_cast<QLabel*>(widget)->setBuddy(widgetOf(*label->buddy));
        }
        break;
      }
      case ControlKind::TextBox: {
        auto* box = static_cast<platform::TextBox*>(control);
        if (auto* field = dynamic_cast<AreaField*>(widget)) {
          field->onClicked = [box] { box->userClick(); };
          connect(field, &QPlainTextEdit::textChanged, field, [box, field] { ReportEdit(*box, *field); });
          connect(field, &QPlainTextEdit::cursorPositionChanged, field,
                  [box, field] { ReportSelection(*box, *field); });
          connect(field, &QPlainTextEdit::selectionChanged, field,
                  [box, field] { ReportSelection(*box, *field); });
        } else if (auto* line = dynamic_cast<LineField*>(widget)) {
          line->onClicked = [box] { box->userClick(); };
          connect(line, &QLineEdit::textChanged, line, [box, line] { ReportEdit(*box, *line); });
          connect(line, &QLineEdit::cursorPositionChanged, line,
                  [box, line] { ReportSelection(*box, *line); });
          connect(line, &QLineEdit::selectionChanged, line,
                  [box, line] { ReportSelection(*box, *line); });
        }
        break;
      }
      case ControlKind::CheckBox: {
        auto* box = static_cast<platform::CheckBox*>(control);
        connect(static_cast<QCheckBox*>(widget), &QCheckBox::clicked, widget,
                [box](bool checked) { box->setChecked(checked); });
        break;
      }
      case ControlKind::ComboBox: {
        auto* box = static_cast<platform::ComboBox*>(control);
        auto* list = static_cast<DropDownList*>(widget);
        list->onDropDown = [box] { box->userDropDown(); };
        connect(list, &QComboBox::activated, list, [box](int index) { box->userChoose(index); });
        break;
      }
      case ControlKind::ListBox:
        static_cast<ListView*>(widget)->bind();
        break;
      case ControlKind::Button: {
        auto* button = static_cast<platform::Button*>(control);
        connect(static_cast<QPushButton*>(widget), &QPushButton::clicked, widget,
                [button] { button->click(); });
        break;
      }
      default:
        break;
    }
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
  timer1_.setTimerType(Qt::CoarseTimer);
  connect(&timer1_, &QTimer::timeout, this, [this] { form_.Timer1.fire(); });
  form_.Timer1.observer = [this](Change change) {
    if (change != Change::TimerState) return;
    if (form_.Timer1.timerEnabled()) timer1_.start(form_.Timer1.interval());
    else timer1_.stop();
  };
  if (form_.Timer1.timerEnabled()) timer1_.start(form_.Timer1.interval());
}

void MainWindow::onChange(platform::Control& control, QWidget* widget, Change change) {
  if (widget == nullptr) return;
  switch (change) {
    case Change::Geometry: place(control, widget); return;
    case Change::Enabled: widget->setEnabled(control.enabled()); return;
    case Change::Visible: widget->setVisible(control.visible()); return;
    case Change::Tooltip: widget->setToolTip(TooltipText(control.tooltip())); return;
    case Change::Colors: ApplyColours(control, *widget); return;
    case Change::Focus:
      if (!widget->hasFocus()) widget->setFocus(Qt::OtherFocusReason);
      return;
    default: break;
  }
  switch (control.kind()) {
    case ControlKind::Label:
      if (change == Change::Caption) {
        static_cast<QLabel*>(widget)->setText(
            QString::fromStdString(static_cast<platform::Label&>(control).caption()));
      }
      break;
    case ControlKind::TextBox: {
      auto& box = static_cast<platform::TextBox&>(control);
      if (auto* field = dynamic_cast<AreaField*>(widget)) {
        if (change == Change::Caption) ShowText(box, *field);
        else if (change == Change::TextSelection) ShowSelection(box, *field);
      } else if (auto* line = dynamic_cast<LineField*>(widget)) {
        if (change == Change::Caption) ShowText(box, *line);
        else if (change == Change::TextSelection) ShowSelection(box, *line);
      }
      break;
    }
    case ControlKind::CheckBox: {
      auto& box = static_cast<platform::CheckBox&>(control);
      auto* check = static_cast<QCheckBox*>(widget);
      if (change == Change::Checked) check->setChecked(box.checked());
      else if (change == Change::Caption) check->setText(QString::fromStdString(box.caption()));
      break;
    }
    case ControlKind::ComboBox:
      if (change == Change::ListIndex) {
        static_cast<QComboBox*>(widget)->setCurrentIndex(
            static_cast<platform::ComboBox&>(control).listIndex());
      }
      break;
    case ControlKind::ListBox:
      static_cast<ListView*>(widget)->rowsChanged(change);
      break;
    case ControlKind::Button:
      if (change == Change::Caption) {
        static_cast<QPushButton*>(widget)->setText(
            QString::fromStdString(static_cast<platform::Button&>(control).caption()));
      }
      break;
    default:
      break;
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
