// SPDX-License-Identifier: GPL-3.0-or-later
// The lists' context menu: its entries per list, Copy, Copy all and the
// five lists in the scan command's row format (against the program's own
// scan), Save as with a failed write, and keyboard access.
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>

#include <deque>
#include <string>
#include <vector>

#include "WindowFixture.h"
#include "desktop/ListExport.h"
#include "desktop/ListView.h"

namespace desktoptest {
namespace {

/// Records message boxes instead of showing them.
class MessagePlatform : public RecordingPlatform {
 public:
  void messageBox(const std::string& text, const std::string& caption, platform::MessageIcon icon) override {
    messages.push_back({text, caption, icon});
  }
  struct Message {
    std::string text;
    std::string caption;
    platform::MessageIcon icon;
  };
  std::vector<Message> messages;
};

class ListMenuTest : public ::testing::Test {
 protected:
  ListMenuTest() {
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  ~ListMenuTest() override {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  }

  desktop::ListView* view(const char* name) {
    auto* found = window.findChild<desktop::ListView*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  /// Opens a list's menu as the right button does, in the middle of the list.
  static QMenu* openMenu(desktop::ListView* list) {
    const QPoint at = list->viewport()->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &event);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
  }
  static QAction* entry(QMenu* menu, const char* name) {
    QAction* action = menu->findChild<QAction*>(QString::fromLatin1(name));
    EXPECT_NE(action, nullptr) << name;
    return action;
  }
  /// Chooses an entry of a list's menu.
  void choose(const char* list, const char* name) {
    QMenu* menu = openMenu(view(list));
    ASSERT_NE(menu, nullptr);
    QAction* action = entry(menu, name);
    ASSERT_TRUE(action->isEnabled()) << name;
    action->trigger();
    menu->close();
  }
  static std::vector<std::string> entryNames(QMenu* menu) {
    std::vector<std::string> names;
    for (QAction* action : menu->actions()) {
      if (!action->isSeparator()) names.push_back(action->objectName().toStdString());
    }
    return names;
  }
  static QString clipboard() { return QApplication::clipboard()->text(); }
  static QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
  }

  MessagePlatform platform;
  ui::Form1 form{platform};
  desktop::MainWindow window{form, platform, 96};
  window::Behaviour behaviour{form};
};

TEST_F(ListMenuTest, EveryListHasItsEntries) {
  form.ckCertify.setChecked(true);  // enables the Ignored and Resistant lists
  const std::vector<std::string> oneList = {"copy", "copyAll", "saveAs"};
  const std::vector<std::string> resultList = {"copy", "copyAll", "saveAs", "copyAllLists", "saveAllLists"};
  struct Case {
    const char* list;
    const std::vector<std::string>& entries;
  };
  for (const Case& c : {Case{"lsPrimes", resultList}, Case{"lsComp", resultList}, Case{"lsPseudo", resultList},
                        Case{"lsMissed", resultList}, Case{"lsResistant", resultList}, Case{"cbtimes", oneList}}) {
    SCOPED_TRACE(c.list);
    QMenu* menu = openMenu(view(c.list));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entryNames(menu), c.entries);
    // Nothing to copy yet: every entry is there, greyed.
    for (QAction* action : menu->actions()) {
      if (!action->isSeparator()) {
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
      }
    }
    menu->close();
  }
  form.lsComp.addItem("4");
  QMenu* menu = openMenu(view("lsPrimes"));
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(entry(menu, "copyAll")->isEnabled()) << "its own list is empty";
  EXPECT_TRUE(entry(menu, "copyAllLists")->isEnabled()) << "another list has a row";
}

TEST_F(ListMenuTest, CopyTakesTheSelectionAndCopyAllEveryRow) {
  for (const char* row : {"2  B6:2", "3  B6:3", "5  B6:5"}) form.lsPrimes.addItem(row);
  form.lsPrimes.setSelected(1, true);
  form.lsPrimes.setSelected(2, true);
  choose("lsPrimes", "copy");
  EXPECT_EQ(clipboard(), QStringLiteral("3  B6:3\n5  B6:5"));
  choose("lsPrimes", "copyAll");
  EXPECT_EQ(clipboard(), QStringLiteral("2  B6:2\n3  B6:3\n5  B6:5"));
  EXPECT_EQ(form.lsPrimes.selCount(), 2) << "copying changes no selection";
}

// Ctrl+A selects nothing in Composites and in the Timer table; their Copy
// all serves instead.
TEST_F(ListMenuTest, CompositesAndTimerCopyAllWithoutCtrlA) {
  form.ckMore.setChecked(true);
  for (platform::ListBox* list : {&form.lsComp, &form.cbtimes}) {
    list->addItem("first row");
    list->addItem("second row");
  }
  for (const char* name : {"lsComp", "cbtimes"}) {
    SCOPED_TRACE(name);
    desktop::ListView* list = view(name);
    list->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(list->list().selCount(), 0);
    choose(name, "copyAll");
    EXPECT_EQ(clipboard(), QStringLiteral("first row\nsecond row"));
  }
}

TEST_F(ListMenuTest, AllListsAreNamedRowsInFilingOrder) {
  form.lsPrimes.addItem("2");
  form.lsComp.addItem("4");
  form.lsPseudo.addItem("561 factors");
  form.lsComp.addItem("561");
  form.lsMissed.addItem("3");
  form.lsPrimes.addItem("5");
  form.lsResistant.addItem("1105");
  form.lsPrimes.removeItem(0);  // the cap drops an oldest row
  const std::string expected =
      "composites\t4\n"
      "pseudoprimes\t561 factors\n"
      "composites\t561\n"
      "ignored\t3\n"
      "primes\t5\n"
      "resistant\t1105\n";
  EXPECT_EQ(desktop::AllListsFileText(form), expected);
  choose("lsPseudo", "copyAllLists");
  EXPECT_EQ(clipboard().toStdString() + "\n", expected);
}

// The five lists after a scan in the window are the bytes that the scan
// command writes for the same range and options, every list having rows.
TEST_F(ListMenuTest, AllListsAfterAScanAreTheScanCommandsRows) {
  // Options under which 1..3000 fills all five lists.
  form.ckCertify.setChecked(true);
  form.ckFermat.setChecked(false);
  form.ckLog.setChecked(false);
  form.ckCube.setChecked(true);
  form.txCubeRoot.setText("0.1-1");
  auto* end = window.findChild<QLineEdit*>(QStringLiteral("txEnd"));
  end->setFocus(Qt::OtherFocusReason);
  end->selectAll();
  QTest::keyClicks(end, "3000");
  QTest::keyClick(end, Qt::Key_Return);  // runs the scan to its end
  ASSERT_FALSE(form.state.isRunning);
  for (const platform::ListBox* list : {&form.lsPrimes, &form.lsComp, &form.lsMissed, &form.lsResistant,
                                        &form.lsPseudo}) {
    EXPECT_GT(list->listCount(), 0) << list->name();
  }

  QProcess scan;
  scan.start(QStringLiteral(CORVANIC_PROGRAM),
             {"scan", "--jobs=1", "--certify", "--no-fermat", "--no-logb", "--root", "--window=0.1-1", "1", "3000"});
  ASSERT_TRUE(scan.waitForFinished(60000));
  ASSERT_EQ(scan.exitCode(), 0) << scan.readAllStandardError().toStdString();
  const QByteArray rows = scan.readAllStandardOutput();
  EXPECT_EQ(desktop::AllListsFileText(form), rows.toStdString());
}

TEST_F(ListMenuTest, SaveAsWritesOneRowALine) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  for (const char* row : {"2", "3"}) form.lsPrimes.addItem(row);
  form.lsComp.addItem("4");
  std::vector<std::pair<QString, QString>> asked;
  const desktop::ScopedSavePrompt prompt([&](QWidget*, const QString& title, const QString& suggested) {
    asked.emplace_back(title, suggested);
    return folder.filePath(suggested);
  });
  choose("lsPrimes", "saveAs");
  choose("lsComp", "saveAllLists");
  EXPECT_EQ(fileBytes(folder.filePath("primes.txt")), QByteArray("2\n3\n"));
  EXPECT_EQ(fileBytes(folder.filePath("all-lists.txt")), QByteArray("primes\t2\nprimes\t3\ncomposites\t4\n"));
  const std::vector<std::pair<QString, QString>> expected = {{"Save primes", "primes.txt"},
                                                             {"Save all lists", "all-lists.txt"}};
  EXPECT_EQ(asked, expected);
  EXPECT_TRUE(platform.messages.empty());
}

// A write that fails says where and why, loses nothing and asks again; the
// rows saved are those of the moment the entry was chosen. Cancelling
// writes nothing.
TEST_F(ListMenuTest, AFailedSaveSaysWhyAndAsksAgain) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QFile blocker(folder.filePath("not-a-folder"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const QString badPath = folder.filePath("not-a-folder/rows.txt");
  const QString goodPath = folder.filePath("rows.txt");
  for (const char* row : {"7", "11"}) form.lsPseudo.addItem(row);

  std::deque<QString> answers = {badPath, goodPath};
  const desktop::ScopedSavePrompt prompt([&](QWidget*, const QString&, const QString&) {
    form.lsPseudo.addItem("13");  // a row filed while the dialog is open
    const QString answer = answers.front();
    answers.pop_front();
    return answer;
  });
  choose("lsPseudo", "saveAs");
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_NE(platform.messages[0].text.find(badPath.toStdString()), std::string::npos);
  EXPECT_NE(platform.messages[0].text.find("could not be saved"), std::string::npos);
  EXPECT_EQ(platform.messages[0].caption, "CorvanicTest");
  EXPECT_EQ(platform.messages[0].icon, platform::MessageIcon::Warning);
  EXPECT_TRUE(answers.empty()) << "asked again after the failure";
  EXPECT_EQ(fileBytes(goodPath), QByteArray("7\n11\n"));
  EXPECT_EQ(form.lsPseudo.listCount(), 4);

  const desktop::ScopedSavePrompt cancel([](QWidget*, const QString&, const QString&) { return QString(); });
  choose("lsPseudo", "saveAs");
  EXPECT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 2);
}

// Shift+F10 and the Menu key (which the platform turns into a keyboard
// context-menu event, at the mouse) open the menu at the current row, and
// its access keys choose an entry.
TEST_F(ListMenuTest, TheKeyboardOpensAndWorksTheMenu) {
  for (int row = 0; row < 40; ++row) form.lsPrimes.addItem(std::to_string(row));
  desktop::ListView* list = view("lsPrimes");
  list->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Down);  // row 1 current and selected
  const QRect rowBand(list->viewport()->mapToGlobal(QPoint(0, list->rowHeight())),
                      QSize(list->viewport()->width(), 2 * list->rowHeight() + 1));

  QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(rowBand.contains(menu->pos())) << menu->pos().x() << "," << menu->pos().y();
  QTest::keyClick(menu, Qt::Key_C);  // &Copy
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_EQ(clipboard(), QStringLiteral("1"));

  QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(-500, -500), QPoint(-500, -500));
  QApplication::sendEvent(list, &menuKey);
  menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(rowBand.contains(menu->pos()));
  QTest::keyClick(menu, Qt::Key_A);  // Copy &all
  EXPECT_EQ(clipboard().count(QChar('\n')), 39);
  EXPECT_EQ(form.lsPrimes.selCount(), 1) << "the keys went to the menu, not the list";
}

}  // namespace
}  // namespace desktoptest
