// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader learns of the window through Qt's accessibility
// layer: every control's name and plain description, and the lists as lists
// of rows, with the focus and selection events of a user moving through
// them. (tests/a11y reads the same over AT-SPI under Xvfb.)
#include <QAccessible>
#include <QScrollBar>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <set>
#include <string>
#include <vector>

#include "WindowFixture.h"
#include "desktop/ListView.h"

namespace desktoptest {
namespace {

/// The events sent while it lives, for rows of lists only: the type and the
/// row's text. Qt passes events on only while its accessibility layer is
/// active, as a screen reader makes it; this switches it on meanwhile.
class RowEvents {
 public:
  struct Event {
    QAccessible::Event type;
    QString row;
  };
  RowEvents() : previous_(QAccessible::installUpdateHandler(Record)) {
    Sink() = &events_;
    Layer()->setActive(true);
  }
  ~RowEvents() {
    Layer()->setActive(false);
    QAccessible::installUpdateHandler(previous_);
    Sink() = nullptr;
  }
  RowEvents(const RowEvents&) = delete;
  RowEvents& operator=(const RowEvents&) = delete;

  [[nodiscard]] const std::vector<Event>& events() const { return events_; }
  void clear() { events_.clear(); }

 private:
  static QPlatformAccessibility* Layer() {
    return QGuiApplicationPrivate::platformIntegration()->accessibility();
  }
  static std::vector<Event>*& Sink() {
    static std::vector<Event>* sink = nullptr;
    return sink;
  }
  static void Record(QAccessibleEvent* event) {
    QAccessibleInterface* target = event->accessibleInterface();
    if (Sink() == nullptr || target == nullptr || target->role() != QAccessible::ListItem) return;
    Sink()->push_back({event->type(), target->text(QAccessible::Name)});
  }
  QAccessible::UpdateHandler previous_;
  std::vector<Event> events_;
};

class AccessibilityTest : public WindowTest {
 protected:
  QAccessibleInterface* face(const char* name) {
    QAccessibleInterface* found = QAccessible::queryAccessibleInterface(widget(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  QString name(const char* control) { return face(control)->text(QAccessible::Name); }
  QString description(const char* control) { return face(control)->text(QAccessible::Description); }
  static std::vector<QString> childTexts(QAccessibleInterface* list) {
    std::vector<QString> texts;
    for (int i = 0; i < list->childCount(); ++i) texts.push_back(list->child(i)->text(QAccessible::Name));
    return texts;
  }
};

TEST_F(AccessibilityTest, ControlsAreNamedAfterWhatTheyHold) {
  struct Case {
    const char* control;
    QAccessible::Role role;
    const char* name;
  };
  const Case cases[] = {
      {"txStart", QAccessible::EditableText, "Start"},
      {"txEnd", QAccessible::EditableText, "End"},
      {"txBases", QAccessible::EditableText, "# of Bases"},
      {"txLogB", QAccessible::EditableText, "LogB base"},
      {"txLogx", QAccessible::EditableText, "LogB multiplier"},
      {"txExp", QAccessible::EditableText, "Root degree"},
      {"txCubeRoot", QAccessible::EditableText, "Root window"},
      {"txSelect", QAccessible::EditableText, "Selected row"},
      {"txErr", QAccessible::EditableText, "Status"},
      {"lsPrimes", QAccessible::List, "Primes"},
      {"lsComp", QAccessible::List, "Composites"},
      {"lsPseudo", QAccessible::List, "Pseudoprimes"},
      {"lsMissed", QAccessible::List, "Ignored"},
      {"lsResistant", QAccessible::List, "Resistant"},
      {"cbtimes", QAccessible::List, "Timer"},
      {"ckBase6", QAccessible::CheckBox, "Base 6 Filter"},
      {"ckLog", QAccessible::CheckBox, "LogB"},
      {"ckMore", QAccessible::CheckBox, "More>>"},
      {"Command1", QAccessible::Button, "Test"},
      {"frModTest", QAccessible::Grouping, "Detect Pseudoprimes"},
      {"lbBases", QAccessible::StaticText, "# of Bases"},
      {"lbPseudos", QAccessible::StaticText, "Pseudoprime count"},
      {"lbTimer", QAccessible::StaticText, "Elapsed time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    EXPECT_EQ(face(c.control)->role(), c.role);
    EXPECT_EQ(name(c.control), QString::fromUtf8(c.name));
  }
  // On Linux a drop-down list is named by its chosen item, as readers
  // expect; what it is comes from the label that labels it.
  QAccessibleInterface* mode = face("cbCorvanic");
  EXPECT_EQ(mode->role(), QAccessible::ComboBox);
  const auto labels = mode->relations(QAccessible::Label);
  ASSERT_EQ(labels.size(), 1);
  EXPECT_EQ(labels[0].first->text(QAccessible::Name), QStringLiteral("Mode"));
}

// Every control a reader stops at has a name, and no two of the fields and
// lists share one (the two range fields and the four option fields of the
// group box were indistinguishable).
TEST_F(AccessibilityTest, EveryControlHasItsOwnName) {
  std::set<QString> fieldNames;
  for (platform::Control* control : form.controls()) {
    QWidget* shown = window.widgetOf(*control);
    if (shown == nullptr) continue;
    if (control->kind() == platform::ControlKind::Frame &&
        static_cast<platform::Frame*>(control)->style() != platform::FrameStyle::GroupBox) {
      continue;  // the borderless frames and separator lines only arrange others
    }
    SCOPED_TRACE(control->name());
    const QString spoken = QAccessible::queryAccessibleInterface(shown)->text(QAccessible::Name);
    EXPECT_FALSE(spoken.trimmed().isEmpty());
    if (control->kind() == platform::ControlKind::TextBox || control->kind() == platform::ControlKind::ListBox) {
      EXPECT_TRUE(fieldNames.insert(spoken).second) << spoken.toStdString();
    }
  }
}

TEST_F(AccessibilityTest, DescriptionsAreTheTooltipsAsPlainText) {
  EXPECT_EQ(description("ckLog"), QStringLiteral("n mod <... Ln(n)"));
  EXPECT_EQ(description("cbtimes"), QStringLiteral("Processing speed per <n> values"));
  EXPECT_EQ(description("txStart"), QStringLiteral("Accepts any whole number up to 27 digits"));
  EXPECT_EQ(description("frModTest"), QStringLiteral("Using prime factor sampling"));
  // The widget's own tooltip is escaped markup: the reader must not get it.
  EXPECT_TRUE(widget("ckLog")->toolTip().contains(QStringLiteral("&lt;")));
  // A tooltip that the program changes (a 13-character end of range).
  form.txEnd.setText("1000000000000");
  EXPECT_EQ(description("ckCertify"), QStringLiteral("Numbers greater than 12 digits cannot be certified"));
}

// A reader's toggle action changes the check box without a click: the
// control changes with it and runs its click handling. The separator lines
// read as separators, not as frames named after the group box.
TEST_F(AccessibilityTest, AReadersToggleReachesTheCheckBox) {
  face("ckCertify")->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_TRUE(form.ckCertify.checked());
  EXPECT_TRUE(form.lsMissed.enabled()) << "its click handling ran";
  face("ckLog")->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_FALSE(form.ckLog.checked());
  EXPECT_FALSE(form.txLogB.enabled());
  EXPECT_EQ(face("Frame6")->role(), QAccessible::Separator);
  EXPECT_EQ(face("frStatus")->role(), QAccessible::Separator);
}

TEST_F(AccessibilityTest, ValueLabelsAndCaptionsFollowWhatTheyShow) {
  form.lbPseudos.setCaption("3");
  form.stMissed.setCaption("Ignored: 2");
  form.Command2.setCaption("&Clear");
  settle();
  EXPECT_EQ(name("lbPseudos"), QStringLiteral("Pseudoprime count: 3"));
  EXPECT_EQ(name("stMissed"), QStringLiteral("Ignored: 2"));
  EXPECT_EQ(name("Command2"), QStringLiteral("Clear"));
  form.lbPseudos.setCaption("");
  settle();
  EXPECT_EQ(name("lbPseudos"), QStringLiteral("Pseudoprime count"));
}

TEST_F(AccessibilityTest, ListRowsAreItsChildren) {
  for (const char* row : {"2  B6:2", "3  B6:3", "5  B6:5"}) form.lsPrimes.addItem(row);
  form.lsPrimes.setSelected(1, true);
  settle();
  QAccessibleInterface* list = face("lsPrimes");
  ASSERT_EQ(list->childCount(), 3);
  EXPECT_EQ(childTexts(list), (std::vector<QString>{"2  B6:2", "3  B6:3", "5  B6:5"}));
  QAccessibleInterface* second = list->child(1);
  EXPECT_EQ(second->role(), QAccessible::ListItem);
  EXPECT_EQ(second->parent(), list);
  EXPECT_EQ(list->indexOfChild(second), 1);
  EXPECT_EQ(list->child(1), second) << "a row keeps one interface";
  EXPECT_TRUE(second->state().selected);
  EXPECT_FALSE(list->child(0)->state().selected);
  EXPECT_TRUE(list->state().multiSelectable);
  EXPECT_EQ(list->child(3), nullptr);
  EXPECT_EQ(list->child(-1), nullptr);
  // Hit testing at the middle of the second row.
  auto* view = widget<desktop::ListView>("lsPrimes");
  const QPoint middle = view->viewport()->mapToGlobal(QPoint(10, view->rowHeight() * 3 / 2));
  EXPECT_EQ(list->childAt(middle.x(), middle.y()), second);
  EXPECT_TRUE(second->rect().contains(middle));
  EXPECT_EQ(face("lsComp")->childCount(), 0);
}

// The cap and the row budget drop a list's oldest rows during a scan: a row
// that a reader holds keeps reading its own text at its new index, a row
// that went is no longer valid, and a cleared list leaves no valid row.
TEST_F(AccessibilityTest, ARowKeepsItsTextWhileOlderRowsGo) {
  for (int row = 0; row < 10; ++row) form.lsComp.addItem("row " + std::to_string(row));
  QAccessibleInterface* list = face("lsComp");
  const QAccessible::Id first = QAccessible::uniqueId(list->child(0));
  QAccessibleInterface* sixth = list->child(5);
  for (int dropped = 0; dropped < 3; ++dropped) form.lsComp.removeItem(0);
  const auto gone = [](QAccessible::Id id) {
    QAccessibleInterface* row = QAccessible::accessibleInterface(id);
    return row == nullptr || !row->isValid();
  };
  EXPECT_TRUE(gone(first));
  EXPECT_EQ(sixth->text(QAccessible::Name), QStringLiteral("row 5"));
  EXPECT_EQ(list->indexOfChild(sixth), 2);
  EXPECT_EQ(list->child(2), sixth);
  const QAccessible::Id kept = QAccessible::uniqueId(sixth);
  form.lsComp.clear();
  EXPECT_TRUE(gone(kept));
  form.lsComp.addItem("new row");  // at the key the first row had
  EXPECT_TRUE(gone(kept));
  EXPECT_EQ(list->childCount(), 1);
  EXPECT_EQ(list->child(0)->text(QAccessible::Name), QStringLiteral("new row"));
}

TEST_F(AccessibilityTest, ThirtyTwoThousandRowsAreReadAnywhere) {
  for (int row = 0; row < 32000; ++row) form.lsPrimes.addItem(std::to_string(row));
  QAccessibleInterface* list = face("lsPrimes");
  ASSERT_EQ(list->childCount(), 32000);
  EXPECT_EQ(list->child(31999)->text(QAccessible::Name), QStringLiteral("31999"));
  EXPECT_EQ(list->child(16000)->text(QAccessible::Name), QStringLiteral("16000"));
  EXPECT_TRUE(list->child(31999)->state().offscreen);
  EXPECT_FALSE(list->child(0)->state().offscreen);
}

TEST_F(AccessibilityTest, MovingThroughAListReportsEachRow) {
  for (const char* row : {"7", "11", "13"}) form.lsPseudo.addItem(row);
  settle();
  auto* view = widget<desktop::ListView>("lsPseudo");
  QAccessibleInterface* list = face("lsPseudo");  // a reader has asked for the list
  RowEvents events;
  view->setFocus(Qt::TabFocusReason);
  QTest::keyClick(view, Qt::Key_Down);  // no current row yet: to the first
  QTest::keyClick(view, Qt::Key_Down);
  ASSERT_GE(events.events().size(), 2u);
  // Each move: the row left is deselected, the new one focused, then
  // reported selected.
  const std::vector<std::pair<QAccessible::Event, QString>> expected = {
      {QAccessible::Focus, "7"},           {QAccessible::Selection, "7"},
      {QAccessible::SelectionRemove, "7"}, {QAccessible::Focus, "11"},
      {QAccessible::Selection, "11"}};
  std::vector<std::pair<QAccessible::Event, QString>> seen;
  for (const RowEvents::Event& event : events.events()) seen.emplace_back(event.type, event.row);
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(list->focusChild(), list->child(1));
  EXPECT_TRUE(list->child(1)->state().focused);
  EXPECT_FALSE(list->child(0)->state().focused);

  events.clear();
  QTest::keyClick(view, Qt::Key_Space, Qt::ControlModifier);  // deselects the current row
  ASSERT_EQ(events.events().size(), 1u);
  EXPECT_EQ(events.events()[0].type, QAccessible::SelectionRemove);
  EXPECT_EQ(events.events()[0].row, QStringLiteral("11"));

  // Coming back into the list reads its current row.
  widget("txSelect")->setFocus(Qt::TabFocusReason);
  events.clear();
  view->setFocus(Qt::TabFocusReason);
  settle();
  ASSERT_FALSE(events.events().empty());
  EXPECT_EQ(events.events().back().type, QAccessible::Focus);
  EXPECT_EQ(events.events().back().row, QStringLiteral("11"));
}

}  // namespace
}  // namespace desktoptest
