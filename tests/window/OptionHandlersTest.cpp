// SPDX-License-Identifier: GPL-3.0-or-later
// The option check boxes and text fields on a freshly loaded window: the
// program's own changes raise the same events as the user's, so most cases
// set a control and read what its handler did to the others.

#include "window/OptionHandlers.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "support/FreshWindow.h"
#include "ui/Form1.h"
#include "window/Behaviour.h"

namespace window {
namespace {

using platform::SystemColor;
using ui::Form1;

class OptionsTest : public testsupport::FreshWindowTest {
 protected:
  /// Whether the six Ignored and Resistant controls are all enabled (true),
  /// all disabled (false); fails the test when they disagree.
  bool CertifyControlsEnabled() {
    const bool on = form.lsResistant.enabled();
    using Controls = std::initializer_list<const platform::Control*>;
    for (const platform::Control* c : Controls{&form.lbResistCnt, &form.lbResistant, &form.lsMissed,
                                               &form.lbMissedCnt, &form.lbMissed}) {
      EXPECT_EQ(c->enabled(), on) << c->name();
    }
    return on;
  }
  /// A mouse click into a field: focus, the caret placed, then the click.
  static void ClickAt(platform::TextBox& field, int caret) {
    field.userFocus();
    field.setSelection(caret, 0);
    field.userClick();
  }
  static bool WholeTextSelected(const platform::TextBox& field) {
    return field.selStart() == 0 &&
           field.selLength() == static_cast<int>(platform::CharCount(field.text()));
  }
};

// ---------------------------------------------------------------------------
// Layout

TEST_F(OptionsTest, MoreSwitchesBetweenTheTwoLayouts) {
  struct Layout {
    bool expanded;
    int formWidth, txErrWidth, command1Left, lbTimerLeft, frStatusWidth, lsPseudoWidth,
        txSelectWidth;
    bool command2Visible;
  };
  const Layout layouts[] = {
      {true, 7200, 4250, 5800, 5465, 7200, 6900, 6900, true},
      {false, 4530, 2895, 3120, 2895, 4530, 4215, 4215, false},
  };
  EXPECT_EQ(form.width(), 4550);
  EXPECT_EQ(form.lbTimer.left(), 2900);
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.expanded ? "expanded" : "collapsed");
    form.ckMore.setChecked(l.expanded);
    EXPECT_EQ(form.width(), l.formWidth);
    EXPECT_EQ(form.txErr.width(), l.txErrWidth);
    EXPECT_EQ(form.Command1.left(), l.command1Left);
    EXPECT_EQ(form.lbTimer.left(), l.lbTimerLeft);
    EXPECT_EQ(form.lbTimer.width(), 1435);
    EXPECT_EQ(form.frStatus.width(), l.frStatusWidth);
    EXPECT_EQ(form.lsPseudo.width(), l.lsPseudoWidth);
    EXPECT_EQ(form.txSelect.width(), l.txSelectWidth);
    EXPECT_EQ(form.Command2.visible(), l.command2Visible);
  }
}

// Switching the layout inside a run's yield changes the layout only: the
// run goes on to its end and files what a run left alone files.
TEST_F(OptionsTest, MoreDuringARunChangesNothingButTheLayout) {
  const auto run = [](testsupport::FreshWindow& w, bool toggleMore) {
    // 75361 passes the Fermat test and LogB reports it as a pseudoprime;
    // the layout switches after it.
    w.form.txStart.setText("75301");
    w.form.txEnd.setText("75400");
    w.platform.onEveryYield = [&w, toggleMore, done = false]() mutable {
      if (toggleMore && !done && w.form.state.curN == 75370) {
        done = true;
        w.form.ckMore.userToggle();
        EXPECT_TRUE(w.form.state.isRunning);
        EXPECT_FALSE(w.form.state.stopRequested);
        EXPECT_EQ(w.form.Command2.caption(), "&Pause");
      }
    };
    w.form.Command1.click();
  };
  testsupport::FreshWindow alone;
  run(alone, false);
  ASSERT_EQ(alone.form.lsPseudo.listCount(), 1);
  run(*this, true);
  EXPECT_EQ(form.width(), 7200) << "the expanded layout";
  ASSERT_TRUE(behaviour.lastRunEnd().has_value());
  EXPECT_EQ(behaviour.lastRunEnd()->kind, scan::RunEndKind::Completed);
  for (const auto list : {&Form1::lsPrimes, &Form1::lsComp, &Form1::lsPseudo}) {
    ASSERT_EQ((form.*list).listCount(), (alone.form.*list).listCount());
    for (int i = 0; i < (form.*list).listCount(); ++i) {
      EXPECT_EQ((form.*list).list(i), (alone.form.*list).list(i));
    }
  }
  EXPECT_EQ(form.lbPrimeCnt.caption(), alone.form.lbPrimeCnt.caption());
  EXPECT_EQ(form.state.resumeN, 0);
}

// ---------------------------------------------------------------------------
// Dependent fields

TEST_F(OptionsTest, Base6RetitlesTheMainLists) {
  form.ckBase6.setChecked(false);
  EXPECT_EQ(form.lsPrimes.tooltip(), "Prime numbers with prime base residues");
  EXPECT_EQ(form.lsComp.tooltip(), "Composite numbers");
  form.ckBase6.setChecked(true);
  EXPECT_EQ(form.lsPrimes.tooltip(), "Prime numbers with Base 6 and prime base residues");
  EXPECT_EQ(form.lsComp.tooltip(), "Composite numbers with Base 6 residues");
}

TEST_F(OptionsTest, FermatEnablesItsFields) {
  form.ckFermat.setChecked(false);
  EXPECT_FALSE(form.cbCorvanic.enabled());
  EXPECT_FALSE(form.txBases.enabled());
  EXPECT_FALSE(form.lbBases.enabled());
  form.ckFermat.setChecked(true);
  EXPECT_TRUE(form.cbCorvanic.enabled());
  EXPECT_TRUE(form.txBases.enabled());
  EXPECT_TRUE(form.lbBases.enabled());
}

// "Pseudoprimes" stays enabled while either detection method is on; each
// box enables its own fields.
TEST_F(OptionsTest, DetectionMethodsAndThePseudoprimeHeading) {
  struct Step {
    const char* what;
    platform::CheckBox* box;
    bool check;
    bool logFields, rootFields, heading;
  };
  const Step steps[] = {
      {"Root on", &form.ckCube, true, true, true, true},
      {"LogB off with Root on", &form.ckLog, false, false, true, true},
      {"Root off too", &form.ckCube, false, false, false, false},
      {"Root on again", &form.ckCube, true, false, true, true},
      {"Root off", &form.ckCube, false, false, false, false},
      {"LogB on", &form.ckLog, true, true, false, true},
      {"Root off with LogB on", &form.ckCube, false, true, false, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.box->setChecked(step.check);
    EXPECT_EQ(form.txLogB.enabled(), step.logFields);
    EXPECT_EQ(form.txLogx.enabled(), step.logFields);
    EXPECT_EQ(form.txCubeRoot.enabled(), step.rootFields);
    EXPECT_EQ(form.txExp.enabled(), step.rootFields);
    EXPECT_EQ(form.lbPseudo.enabled(), step.heading);
  }
}

TEST_F(OptionsTest, LogBCaptionFollowsWhetherTheBaseIsANumber) {
  struct Case {
    const char* text;
    const char* caption;
  };
  const Case cases[] = {{"5", "LogB"}, {"2.5", "LogB"}, {"e", "LogN"},
                        {"", "LogN"},  {"5x", "LogN"},  {" 10 ", "LogB"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    form.txLogB.setText("placeholder");
    form.txLogB.setText(c.text);
    EXPECT_EQ(form.ckLog.caption(), c.caption);
  }
}

// ---------------------------------------------------------------------------
// Certification and the length of the range's end

TEST_F(OptionsTest, CertifyEnablesTheIgnoredAndResistantControls) {
  EXPECT_FALSE(CertifyControlsEnabled());
  form.ckCertify.setChecked(true);
  EXPECT_TRUE(CertifyControlsEnabled());
  form.ckCertify.setChecked(false);
  EXPECT_FALSE(CertifyControlsEnabled());
}

// The limit counts the characters of the trimmed text, sign included.
TEST_F(OptionsTest, CertifyCannotStayCheckedForAnEndOfMoreThanTwelveCharacters) {
  struct Case {
    const char* end;
    bool certifies;
  };
  const Case cases[] = {
      {"100000000000", true},    {"1000000000000", false}, {"-100000000000", false},
      {"1,000,000", true},       {"1e100000000000", false}, {"  100000000000  ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    testsupport::FreshWindow fresh;
    ui::Form1& f = fresh.form;
    f.txEnd.setText(c.end);
    f.ckCertify.setChecked(true);
    EXPECT_EQ(f.ckCertify.checked(), c.certifies);
    EXPECT_EQ(f.lsMissed.enabled(), c.certifies);
    EXPECT_EQ(f.lbResistCnt.enabled(), c.certifies);
  }
}

// A long end unchecks and greys the box and explains why; a short end
// again restores the colour only: the box stays unchecked and the hint stays.
TEST_F(OptionsTest, LongEndGreysCertifyAndTheHintStays) {
  const std::string hint = "Numbers greater than 12 digits cannot be certified";
  form.ckCertify.setChecked(true);
  form.txEnd.setText("1000000000000");
  EXPECT_FALSE(form.ckCertify.checked());
  EXPECT_FALSE(CertifyControlsEnabled());
  EXPECT_EQ(form.ckCertify.foreColor(), SystemColor::ApplicationWorkspace);
  EXPECT_EQ(form.ckCertify.tooltip(), hint);
  EXPECT_TRUE(form.ckCertify.enabled());

  form.txEnd.setText("100000000000");
  EXPECT_FALSE(form.ckCertify.checked());
  EXPECT_EQ(form.ckCertify.foreColor(), SystemColor::ButtonText);
  EXPECT_EQ(form.ckCertify.tooltip(), hint);
  form.ckCertify.setChecked(true);
  EXPECT_TRUE(CertifyControlsEnabled());
}

// ---------------------------------------------------------------------------
// The range fields

TEST_F(OptionsTest, RangeFieldsTrimSpacesAtTheEndsOnly) {
  for (platform::TextBox* field : {&form.txStart, &form.txEnd}) {
    SCOPED_TRACE(field->name());
    field->userEdit(" 12 3  ");
    EXPECT_EQ(field->text(), "12 3");
    EXPECT_EQ(field->selStart(), 4);  // the caret stays after the last kept character
  }
}

// Not running: every edit of the end clears; an edit of the start clears
// only while the end is not empty. Running: an edit pauses and keeps.
TEST_F(OptionsTest, RangeEditsClearOrPause) {
  struct Case {
    const char* name;
    bool running;
    const char* end;
    bool editEnd;
    bool clears;
  };
  const Case cases[] = {
      {"end edited", false, "100", true, true},
      {"end edited from empty", false, "", true, true},
      {"start edited, end set", false, "100", false, true},
      {"start edited, end empty", false, "", false, false},
      {"start edited while running", true, "100", false, false},
      {"end edited while running", true, "100", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::FreshWindow fresh;
    ui::Form1& f = fresh.form;
    f.txEnd.setText(c.end);
    f.lsPrimes.addItem("7");
    f.lbPrimeCnt.setCaption("1");
    f.state.isCleared = false;
    f.state.isRunning = c.running;
    if (c.editEnd) {
      f.txEnd.userEdit(std::string(c.end) + "0");
    } else {
      f.txStart.userEdit("2");
    }
    EXPECT_EQ(f.lsPrimes.listCount(), c.clears ? 0 : 1);
    EXPECT_EQ(f.state.isCleared, c.clears);
    EXPECT_EQ(f.state.stopRequested, c.running);
  }
}

// ---------------------------------------------------------------------------
// The root range field

TEST_F(OptionsTest, RootRangeWithoutAHyphenComplainsAndSelectsTheText) {
  form.state.selectGuard = true;  // a click just before: dropped by the complaint
  form.txCubeRoot.userEdit("3");
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].text, "Use a range: 2 values separated with a hyphen.");
  EXPECT_EQ(platform.messages[0].caption, "CorvanicTest");
  EXPECT_EQ(platform.messages[0].icon, platform::MessageIcon::Information);
  EXPECT_EQ(form.txCubeRoot.text(), "3");
  EXPECT_TRUE(WholeTextSelected(form.txCubeRoot));
  EXPECT_TRUE(form.state.selectGuard);
}

TEST_F(OptionsTest, RootRangeComplainsOnlyWhenTheHyphenIsMissing) {
  struct Case {
    const char* text;
    bool complains;
  };
  const Case cases[] = {{".751.25", true}, {"0.5-1.5", false}, {"-", false}, {"", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    platform.messages.clear();
    form.txCubeRoot.setText("1-2");
    form.txCubeRoot.setText(c.text);
    EXPECT_EQ(platform.messages.size(), c.complains ? 1u : 0u);
  }
}

// ---------------------------------------------------------------------------
// Select-all on entry

// A click into a guarded field selects its whole text; the next click there
// places the caret; entering another field by Tab and clicking selects again.
TEST_F(OptionsTest, GuardedFieldsSelectOnTheFirstClickOnly) {
  ClickAt(form.txStart, 0);
  EXPECT_TRUE(WholeTextSelected(form.txStart));
  EXPECT_TRUE(form.state.selectGuard);

  ClickAt(form.txStart, 1);
  EXPECT_EQ(form.txStart.selStart(), 1);
  EXPECT_EQ(form.txStart.selLength(), 0);

  form.txEnd.userFocus();  // Tab
  EXPECT_TRUE(WholeTextSelected(form.txEnd));
  EXPECT_FALSE(form.state.selectGuard);
  ClickAt(form.txEnd, 3);
  EXPECT_TRUE(WholeTextSelected(form.txEnd));
  ClickAt(form.txEnd, 3);
  EXPECT_EQ(form.txEnd.selStart(), 3);
}

TEST_F(OptionsTest, EveryGuardedFieldSelectsOnItsFirstClick) {
  for (platform::TextBox* field : {&form.txStart, &form.txEnd, &form.txLogB, &form.txLogx,
                                   &form.txBases, &form.txCubeRoot, &form.txExp}) {
    SCOPED_TRACE(field->name());
    form.txSelect.userFocus();  // somewhere else first
    ClickAt(*field, 1);
    EXPECT_TRUE(WholeTextSelected(*field));
    ClickAt(*field, 1);
    EXPECT_EQ(field->selStart(), 1);
  }
}

// The row box selects its whole text on every entry and click and leaves
// the guard as it is.
TEST_F(OptionsTest, RowBoxSelectsAlwaysAndLeavesTheGuard) {
  form.txSelect.setText("17 | 1; 2 3");
  for (bool guard : {true, false}) {
    SCOPED_TRACE(guard);
    form.txStart.userFocus();
    form.state.selectGuard = guard;
    ClickAt(form.txSelect, 2);
    EXPECT_TRUE(WholeTextSelected(form.txSelect));
    ClickAt(form.txSelect, 2);
    EXPECT_TRUE(WholeTextSelected(form.txSelect));
    EXPECT_EQ(form.state.selectGuard, guard);
  }
}

}  // namespace
}  // namespace window
