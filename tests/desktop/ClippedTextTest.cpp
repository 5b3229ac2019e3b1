// SPDX-License-Identifier: GPL-3.0-or-later
// Texts the layout's sizes cannot hold: a label ends in an ellipsis and
// shows the whole text as its tooltip; the row box shows whole lines only;
// the status box shows a status longer than its room in its tooltip. The
// sizes stay as laid out (LayoutTest).
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QToolTip>

#include "WindowFixture.h"
#include "desktop/Fields.h"

namespace desktoptest {
namespace {

/// The tooltip the widget shows when the mouse rests on it.
QString TooltipOf(QWidget* widget) {
  QToolTip::hideText();
  const QPoint at = widget->rect().center();
  QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
  QApplication::sendEvent(widget, &help);
  return QToolTip::isVisible() ? QToolTip::text() : QString();
}

/// The label's text painted as a plain label of the same place paints it.
QImage PlainLabelImage(const QLabel& label) {
  QLabel plain(label.text(), label.parentWidget());
  plain.setGeometry(label.geometry());
  plain.setFont(label.font());
  plain.setAlignment(label.alignment());
  plain.setPalette(label.palette());
  plain.setTextFormat(Qt::PlainText);
  return plain.grab().toImage();
}

TEST_F(WindowTest, LabelsElideWhatTheirWidthCannotHoldAndShowItInTheTooltip) {
  const struct {
    const char* name;
    platform::Label* label;
    const char* caption;
    bool clipped;
  } cases[] = {
      {"the Root window of a 27-digit number", &form.lbCubeRoot, "348119162 - 580198604", true},
      {"a LogB bound", &form.lbLogR, "< 18", false},
      {"the clock, right-aligned", &form.lbTimer, "Elapsed: 00:01:02", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.label->setCaption(c.caption);
    settle();
    auto* widget = window.findChild<desktop::FittedLabel*>(QString::fromStdString(c.label->name()));
    ASSERT_NE(widget, nullptr);
    const QRect place = widget->geometry();
    EXPECT_EQ(widget->text().toStdString(), c.caption) << "the text itself stays whole";
    EXPECT_EQ(widget->clipped(), c.clipped);
    const QImage shown = widget->grab().toImage();
    if (c.clipped) {
      EXPECT_NE(shown, PlainLabelImage(*widget)) << "cut without a sign";
      EXPECT_EQ(TooltipOf(widget).toStdString(), c.caption);
    } else {
      EXPECT_EQ(shown, PlainLabelImage(*widget)) << "a text that fits is drawn as a label draws it";
      // The tip is the container's own, if any.
      EXPECT_FALSE(TooltipOf(widget).contains(QString::fromLatin1(c.caption)));
    }
    EXPECT_EQ(widget->geometry(), place);
  }
}

/// Whether any pixel of rows `top` to the bottom of `image` differs from
/// `background`.
bool InkBelow(const QImage& image, int top, QRgb background) {
  for (int y = std::max(0, top); y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) != background) return true;
    }
  }
  return false;
}

TEST_F(WindowTest, TheRowBoxShowsWholeLinesOnly) {
  auto* box = widget<desktop::AreaField>("txSelect");
  std::string row = "100000000000000000000000127   :   5;";
  for (int i = 0; i < 60; ++i) row += "  " + std::to_string(i % 7);
  form.txSelect.setText(row);
  settle();
  QWidget* view = box->viewport();
  const int lineBottom =
      static_cast<int>(box->document()->documentMargin()) + box->fontMetrics().lineSpacing();
  ASSERT_LT(lineBottom, view->height()) << "the box holds more than one line";
  const QRgb base = box->palette().color(QPalette::Base).rgb();
  EXPECT_FALSE(InkBelow(view->grab().toImage(), lineBottom, base)) << "part of a line shows";

  box->setWholeLinesOnly(false);
  view->repaint();
  EXPECT_TRUE(InkBelow(view->grab().toImage(), lineBottom, base)) << "the check sees a cut line";
  box->setWholeLinesOnly(true);

  // The scroll bar brings the next line whole into view.
  box->verticalScrollBar()->setValue(1);
  settle();
  const QImage scrolled = view->grab().toImage();
  EXPECT_TRUE(InkBelow(scrolled.copy(0, 0, scrolled.width(), lineBottom), 0, base));
  EXPECT_FALSE(InkBelow(scrolled, lineBottom, base));
}

TEST_F(WindowTest, AStatusLongerThanItsBoxShowsWholeInTheTooltip) {
  auto* status = widget<desktop::AreaField>("txErr");
  EXPECT_EQ(TooltipOf(status), QString()) << "the rest state fits";
  const std::string error =
      "Error:\r\nA description of an error that runs over more lines than the status box holds, "
      "as a run error's own description can";
  form.txErr.setText(error);
  settle();
  ASSERT_TRUE(status->overflows());
  EXPECT_EQ(TooltipOf(status), status->toPlainText());
  EXPECT_TRUE(status->toPlainText().endsWith(QStringLiteral("can")));
}

}  // namespace
}  // namespace desktoptest
