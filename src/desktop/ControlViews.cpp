// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/ControlViews.h"

#include <QAccessibleWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "desktop/Fields.h"
#include "desktop/ListAccessible.h"
#include "desktop/ListView.h"
#include "desktop/TextMapping.h"

#include <string_view>
#include <utility>

namespace desktop {

using platform::Change;
using platform::ControlKind;

namespace {

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

// ---------------------------------------------------------------------------
// What a screen reader says of a control: its name and its description.
// Check boxes, buttons and the group box are named by their own captions
// (Qt reads those, without the access-key marks); the description of every
// control is its tooltip as plain text. The table names the controls whose
// caption does not say what they are: the fields and lists, named after the
// caption beside them, and the labels that show a value.

/// How a label's name is made from its caption.
enum class LabelName {
  Fixed,     ///< not a label: the name alone
  Prefixed,  ///< "name: caption" ("Pseudoprime count: 3"); the name alone while empty
  OrName,    ///< the caption, which says what it counts; the name while empty
};

struct SpokenName {
  std::string_view control;
  const char* name;
  LabelName rule = LabelName::Fixed;
};

constexpr SpokenName kSpokenNames[] = {
    {"txStart", "Start"},
    {"txEnd", "End"},
    {"lsPrimes", "Primes"},
    {"lsComp", "Composites"},
    {"txBases", "# of Bases"},
    {"cbCorvanic", "Mode"},
    {"txLogB", "LogB base"},
    {"txLogx", "LogB multiplier"},
    {"txExp", "Root degree"},
    {"txCubeRoot", "Root window"},
    {"lsPseudo", "Pseudoprimes"},
    {"txSelect", "Selected row"},
    {"txErr", "Status"},
    {"lsMissed", "Ignored"},
    {"lsResistant", "Resistant"},
    {"cbtimes", "Timer"},
    {"lbPrimeCnt", "Prime count", LabelName::OrName},
    {"lbPseudos", "Pseudoprime count", LabelName::Prefixed},
    {"lbLogR", "Current LogB bound", LabelName::Prefixed},
    {"lbCubeRoot", "Current Root window", LabelName::Prefixed},
    {"lbMissedCnt", "Ignored count", LabelName::Prefixed},
    {"lbResistCnt", "Resistant count", LabelName::Prefixed},
    {"stTime", "Latest speed", LabelName::Prefixed},
    {"lbTimer", "Elapsed time", LabelName::OrName},
    {"stMissed", "Ignored status", LabelName::OrName},
    {"stResistant", "Resistant status", LabelName::OrName},
};

const SpokenName* FindSpokenName(const platform::Control& control) {
  for (const SpokenName& entry : kSpokenNames) {
    if (entry.control == control.name()) return &entry;
  }
  return nullptr;
}

/// A caption as it reads: "&&" is an ampersand, a single "&" marks the
/// access key and is not said.
QString WithoutAccessKey(const std::string& caption) {
  QString text;
  const QString source = Text(caption);
  for (qsizetype i = 0; i < source.size(); ++i) {
    if (source[i] == QChar('&') && i + 1 < source.size()) ++i;
    text.append(source[i]);
  }
  return text;
}

/// The spoken name of a label with the caption it shows now.
QString LabelSpokenName(const platform::Label& label) {
  const QString caption = WithoutAccessKey(label.caption()).trimmed();
  const SpokenName* entry = FindSpokenName(label);
  if (entry == nullptr) return caption;
  const QString name = QString::fromLatin1(entry->name);
  if (caption.isEmpty()) return name;
  return entry->rule == LabelName::Prefixed ? name + QStringLiteral(": ") + caption : caption;
}

/// Keeps a widget's accessible description on its control's tooltip, as
/// plain text: the widget's own tooltip may be markup (a tip with "<" is
/// shown as escaped rich text), which a reader would read out raw.
class DescriptionWatch : public QObject {
 public:
  DescriptionWatch(const platform::Control& control, QWidget* widget)
      : QObject(widget), control_(control), widget_(widget) {
    widget->installEventFilter(this);
    show();
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::ToolTipChange) show();
    return false;
  }

 private:
  void show() {
    const QString text = Text(control_.tooltip());
    if (widget_->accessibleDescription() != text) widget_->setAccessibleDescription(text);
  }
  const platform::Control& control_;
  QWidget* widget_;
};

/// Names a control's widget for assistive technology and keeps its
/// description on the tooltip.
void GiveSpokenName(platform::Control& control, QWidget* widget) {
  if (const SpokenName* entry = FindSpokenName(control); entry != nullptr && entry->rule == LabelName::Fixed) {
    const QString name = QString::fromLatin1(entry->name);
    widget->setAccessibleName(name);
    if (qobject_cast<QComboBox*>(widget) != nullptr) {
      // On Linux a drop-down list is named by its chosen item, and a reader
      // learns what it is from the label that labels it: the layout has
      // none beside the mode list, so an unseen one says it.
      auto* label = new QLabel(name, widget->parentWidget());
      label->setObjectName(QString::fromStdString(control.name()) + QStringLiteral("_label"));
      label->setBuddy(widget);
      label->hide();
    }
  } else if (control.kind() == ControlKind::Label) {
    widget->setAccessibleName(LabelSpokenName(static_cast<platform::Label&>(control)));
  }
  new DescriptionWatch(control, widget);
}

/// A separator line is a separator to a screen reader, not a frame (nor,
/// inside the group box, a second "Detect Pseudoprimes").
QAccessibleInterface* SeparatorAccessible(const QString& className, QObject* object) {
  if (className != QLatin1String("QFrame")) return nullptr;
  auto* frame = qobject_cast<QFrame*>(object);
  if (frame == nullptr || (frame->frameShape() != QFrame::HLine && frame->frameShape() != QFrame::VLine)) {
    return nullptr;
  }
  return new QAccessibleWidget(frame, QAccessible::Separator);
}

// ---------------------------------------------------------------------------

QWidget* MakeFrameWidget(const platform::Frame& frame, QWidget* parent) {
  switch (frame.style()) {
    case platform::FrameStyle::Borderless: {
      auto* widget = new QWidget(parent);
      widget->setAutoFillBackground(true);
      return widget;
    }
    case platform::FrameStyle::Line: {
      static const bool separators = [] {
        QAccessible::installFactory(SeparatorAccessible);
        return true;
      }();
      (void)separators;
      auto* line = new QFrame(parent);
      line->setFrameShape(QFrame::HLine);
      line->setFrameShadow(QFrame::Sunken);
      return line;
    }
    case platform::FrameStyle::GroupBox: {
      auto* group = new QGroupBox(Text(frame.caption()), parent);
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
  return new QWidget(parent);
}

/// A label; its caption reaches the widget through the deferred shows.
class LabelView : public ControlView {
 public:
  LabelView(platform::Label& label, QWidget* parent, ShowQueue& deferred)
      : ControlView(label, new FittedLabel(parent)),
        label_(label),
        widget_(static_cast<QLabel*>(widget())),
        deferred_(deferred) {
    widget_->setTextFormat(Qt::PlainText);
    widget_->setText(Text(label.caption()));
    widget_->setAlignment((label.alignRight() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
    widget_->setAutoFillBackground(false);
  }

  void bind(const WidgetLookup& widgetOf) override {
    if (label_.buddy != nullptr) widget_->setBuddy(widgetOf(*label_.buddy));
  }
  void show(Change change) override {
    if (change != Change::Caption || pending_) return;
    deferred_.add(pending_, [this] {
      widget_->setText(Text(label_.caption()));
      widget_->setAccessibleName(LabelSpokenName(label_));
    });
  }

 private:
  platform::Label& label_;
  QLabel* widget_;
  ShowQueue& deferred_;
  bool pending_ = false;  ///< the caption waits in deferred_
};

/// A text box over its single- or multi-line editor.
class TextView : public ControlView {
 public:
  TextView(platform::TextBox& box, QWidget* parent)
      : TextView(box, box.multiLine() ? static_cast<EditorField*>(new AreaField(parent))
                                      : static_cast<EditorField*>(new LineField(parent))) {}

  [[nodiscard]] bool coloursOnBase() const override { return true; }

  void bind(const WidgetLookup&) override {
    field_.onClicked = [this] { box_.userClick(); };
    field_.onEdited = [this] { reportEdit(); };
    field_.onSelectionMoved = [this] { reportSelection(); };
  }
  void show(Change change) override {
    if (change == Change::Caption) showText();
    else if (change == Change::TextSelection) showSelection();
  }

 private:
  TextView(platform::TextBox& box, EditorField* field)
      : ControlView(box, dynamic_cast<QWidget*>(field)), box_(box), field_(*field) {
    field_.setEditorText(ViewText(box.text(), box.multiLine()));
  }

  /// The control's selection into the editor.
  void showSelection() {
    if (field_.syncing) return;
    field_.syncing = true;
    const bool multi = box_.multiLine();
    const int start = ViewIndex(box_.text(), box_.selStart(), multi);
    const int end = ViewIndex(box_.text(), box_.selStart() + box_.selLength(), multi);
    field_.setEditorSelection(start, end - start);
    field_.syncing = false;
  }
  /// The control's text into the editor, when it differs from what the
  /// editor shows (the echo of the user's own edit does not).
  void showText() {
    const QString text = ViewText(box_.text(), box_.multiLine());
    if (text == field_.editorText()) return;
    field_.syncing = true;
    field_.setEditorText(text);
    field_.syncing = false;
    showSelection();
  }
  /// The editor's selection into the control.
  void reportSelection() {
    if (field_.syncing) return;
    const bool multi = box_.multiLine();
    if (ViewText(box_.text(), multi) != field_.editorText()) return;
    const auto [start, length] = field_.editorSelection();
    const int modelStart = ModelIndex(box_.text(), start, multi);
    const int modelEnd = ModelIndex(box_.text(), start + length, multi);
    field_.syncing = true;
    box_.setSelection(modelStart, modelEnd - modelStart);
    field_.syncing = false;
  }
  /// The user's edit into the control; its handlers may rewrite the text.
  void reportEdit() {
    if (field_.syncing) return;
    box_.userEdit(ModelText(field_.editorText(), box_.multiLine()));
    reportSelection();
  }

  platform::TextBox& box_;
  EditorField& field_;
};

class CheckView : public ControlView {
 public:
  CheckView(platform::CheckBox& box, QWidget* parent)
      : ControlView(box, new QCheckBox(Text(box.caption()), parent)),
        box_(box),
        widget_(static_cast<QCheckBox*>(widget())) {
    widget_->setChecked(box.checked());
    widget_->setFocusPolicy(Qt::StrongFocus);
  }

  void bind(const WidgetLookup&) override {
    // Every change of the widget's state, also one that no click makes: a
    // screen reader's toggle action changes it without a click. The echo of
    // the control's own change finds the state already set.
    QObject::connect(widget_, &QCheckBox::toggled, widget_, [this](bool checked) { box_.setChecked(checked); });
  }
  void show(Change change) override {
    if (change == Change::Checked) widget_->setChecked(box_.checked());
    else if (change == Change::Caption) widget_->setText(Text(box_.caption()));
  }

 private:
  platform::CheckBox& box_;
  QCheckBox* widget_;
};

class ComboView : public ControlView {
 public:
  ComboView(platform::ComboBox& box, QWidget* parent)
      : ControlView(box, new DropDownList(parent)), box_(box), widget_(static_cast<DropDownList*>(widget())) {
    for (const std::string& item : box.items()) widget_->addItem(Text(item));
    widget_->setCurrentIndex(box.listIndex());
  }

  [[nodiscard]] bool coloursOnBase() const override { return true; }

  void bind(const WidgetLookup&) override {
    widget_->onDropDown = [this] { box_.userDropDown(); };
    QObject::connect(widget_, &QComboBox::activated, widget_, [this](int index) { box_.userChoose(index); });
  }
  void show(Change change) override {
    if (change == Change::ListIndex) widget_->setCurrentIndex(box_.listIndex());
  }

 private:
  platform::ComboBox& box_;
  DropDownList* widget_;
};

class ListBoxView : public ControlView {
 public:
  ListBoxView(platform::ListBox& list, QWidget* parent, ShowQueue& deferred)
      : ControlView(list, MakeListView(list, parent, deferred)), widget_(static_cast<ListView*>(widget())) {}

  [[nodiscard]] bool coloursOnBase() const override { return true; }

  void bind(const WidgetLookup&) override { widget_->bind(); }
  void show(Change change) override {
    widget_->rowsChanged(change);
    FollowListForAccessibility(*widget_, change);
  }

 private:
  static ListView* MakeListView(platform::ListBox& list, QWidget* parent, ShowQueue& deferred) {
    // Before the widget exists: its interface is made when a reader asks.
    InstallListAccessibility();
    return new ListView(list, parent, deferred);
  }

  ListView* widget_;
};

class ButtonView : public ControlView {
 public:
  ButtonView(platform::Button& button, QWidget* parent)
      : ControlView(button, new PushButton(Text(button.caption()), parent)),
        button_(button),
        widget_(static_cast<QPushButton*>(widget())) {
    widget_->setDefault(button.isDefault());
    widget_->setAutoDefault(false);
    widget_->setFocusPolicy(Qt::StrongFocus);
  }

  void bind(const WidgetLookup&) override {
    QObject::connect(widget_, &QPushButton::clicked, widget_, [this] { button_.click(); });
  }
  void show(Change change) override {
    if (change == Change::Caption) widget_->setText(Text(button_.caption()));
  }

 private:
  platform::Button& button_;
  QPushButton* widget_;
};

}  // namespace

namespace {

std::unique_ptr<ControlView> MakeKindView(platform::Control& control, QWidget* parent,
                                          ShowQueue& deferred) {
  switch (control.kind()) {
    case ControlKind::Frame:
      return std::make_unique<ControlView>(
          control, MakeFrameWidget(static_cast<platform::Frame&>(control), parent));
    case ControlKind::Label:
      return std::make_unique<LabelView>(static_cast<platform::Label&>(control), parent, deferred);
    case ControlKind::TextBox:
      return std::make_unique<TextView>(static_cast<platform::TextBox&>(control), parent);
    case ControlKind::CheckBox:
      return std::make_unique<CheckView>(static_cast<platform::CheckBox&>(control), parent);
    case ControlKind::ComboBox:
      return std::make_unique<ComboView>(static_cast<platform::ComboBox&>(control), parent);
    case ControlKind::ListBox:
      return std::make_unique<ListBoxView>(static_cast<platform::ListBox&>(control), parent, deferred);
    case ControlKind::Button:
      return std::make_unique<ButtonView>(static_cast<platform::Button&>(control), parent);
    case ControlKind::Timer:
    case ControlKind::Form:
      return nullptr;
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<ControlView> MakeView(platform::Control& control, QWidget* parent,
                                      ShowQueue& deferred) {
  std::unique_ptr<ControlView> view = MakeKindView(control, parent, deferred);
  if (view != nullptr) GiveSpokenName(control, view->widget());
  return view;
}

}  // namespace desktop
