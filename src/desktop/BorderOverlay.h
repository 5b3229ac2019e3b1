// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A scroll area's border drawn once more, above its viewport and scroll
// bars. At a fractional device pixel ratio (150%) a 1-pixel frame lies
// partly on device pixels that the children, rounded outwards, paint over:
// the right and bottom border lines vanish. The overlay covers the area,
// lets every mouse event through, and paints only the frame, last.

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>
#include <QWidget>

#include <functional>
#include <utility>

namespace desktop {

class BorderOverlay : public QWidget {
 public:
  /// `drawFrame` paints the area's frame (its QFrame::drawFrame).
  BorderOverlay(QAbstractScrollArea* area, std::function<void(QPainter*)> drawFrame)
      : QWidget(area), drawFrame_(std::move(drawFrame)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    area->installEventFilter(this);
    setGeometry(area->rect());
    raise();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    drawFrame_(&painter);
  }
  /// Follows the area's size, and stays above the children that the area
  /// raises when it lays them out (its scroll bars): raised again once the
  /// area has handled the event.
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Resize:
        setGeometry(parentWidget()->rect());
        [[fallthrough]];
      case QEvent::LayoutRequest:
      case QEvent::Show:
      case QEvent::ChildAdded:
        QMetaObject::invokeMethod(this, &QWidget::raise, Qt::QueuedConnection);
        break;
      default:
        break;
    }
    return false;
  }

 private:
  std::function<void(QPainter*)> drawFrame_;
};

}  // namespace desktop
