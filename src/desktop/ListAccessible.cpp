// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/ListAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QScrollBar>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "desktop/ListView.h"

namespace desktop {

using platform::Change;

namespace {

class ListAccessible;

/// One row of a list, as the accessibility layer sees it. It holds the
/// row's key (its position counted from the first row the list ever had),
/// so it keeps naming the same row while rows before it are dropped.
class RowAccessible : public QAccessibleInterface {
 public:
  RowAccessible(ListAccessible& list, std::uint64_t key, std::uint64_t generation)
      : list_(list), key_(key), generation_(generation) {}

  [[nodiscard]] std::uint64_t key() const { return key_; }
  [[nodiscard]] const ListAccessible& owner() const { return list_; }
  /// The row's index in the list now; -1 once the row has gone.
  [[nodiscard]] int index() const;

  [[nodiscard]] bool isValid() const override { return index() >= 0; }
  [[nodiscard]] QObject* object() const override { return nullptr; }
  [[nodiscard]] QWindow* window() const override;
  [[nodiscard]] QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  [[nodiscard]] QAccessibleInterface* parent() const override;
  [[nodiscard]] QAccessibleInterface* child(int) const override { return nullptr; }
  [[nodiscard]] int childCount() const override { return 0; }
  [[nodiscard]] int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  [[nodiscard]] QString text(QAccessible::Text t) const override;
  void setText(QAccessible::Text, const QString&) override {}
  [[nodiscard]] QRect rect() const override;
  [[nodiscard]] QAccessible::Role role() const override { return QAccessible::ListItem; }
  [[nodiscard]] QAccessible::State state() const override;

 private:
  ListAccessible& list_;
  std::uint64_t key_;
  std::uint64_t generation_;  ///< the list's rows generation it was made in
};

/// The list itself: role List, the rows its only children.
class ListAccessible : public QAccessibleWidget {
 public:
  explicit ListAccessible(ListView* view);
  ~ListAccessible() override;

  [[nodiscard]] ListView* view() const { return static_cast<ListView*>(widget()); }
  [[nodiscard]] const platform::ListBox& rows() const { return view()->list(); }

  [[nodiscard]] QAccessible::State state() const override;
  [[nodiscard]] int childCount() const override;
  [[nodiscard]] QAccessibleInterface* child(int index) const override;
  [[nodiscard]] int indexOfChild(const QAccessibleInterface* child) const override;
  [[nodiscard]] QAccessibleInterface* childAt(int x, int y) const override;
  [[nodiscard]] QAccessibleInterface* focusChild() const override;

  /// The row of a key made in a generation, now; -1 when it has gone.
  [[nodiscard]] int indexOfKey(std::uint64_t key, std::uint64_t generation) const;
  /// A row's band on the screen (global coordinates), whether or not it is
  /// scrolled into view.
  [[nodiscard]] QRect rowRect(int index) const;
  /// Whether a row lies (at least partly) in the visible band.
  [[nodiscard]] bool rowShowing(int index) const;
  /// The current row, as the focused child, while the list has the focus.
  [[nodiscard]] int focusedRow() const;

  void follow(Change change);
  /// Reports the current row as the focused object (the list took the focus).
  void announceCurrent();

 private:
  /// Whether rows went elsewhere than at the front (a clear, a removal
  /// further down) since the last sync: the made rows then name other rows
  /// or none. Rows appended and dropped from the front keep the count at
  /// what the totals say.
  [[nodiscard]] bool reshuffled() const;
  /// Brings the made rows in step with the list: forgets the rows dropped
  /// from the front, or all of them after a reshuffle. Never called from a
  /// row's own functions, since it deletes rows.
  void sync() const;
  void dropGoneFront(std::uint64_t front) const;
  /// Forgets every made row and starts a new generation of them.
  void dropAll() const;
  void send(int row, QAccessible::Event type) const;
  [[nodiscard]] std::uint64_t keyOf(int row) const {
    return rows().removedFrontTotal() + static_cast<std::uint64_t>(row);
  }

  mutable std::unordered_map<std::uint64_t, QAccessible::Id> made_;  ///< key -> registered row
  // The list's totals and row count at the last sync.
  mutable std::uint64_t front_ = 0;     ///< removedFrontTotal
  mutable std::uint64_t appended_ = 0;  ///< appendedTotal
  mutable int count_ = 0;               ///< listCount
  mutable std::uint64_t generation_ = 0;  ///< bumped whenever the made rows are forgotten
  /// Key of the current row last reported (rows dropped from the front
  /// move its index, not the row); none after a clear.
  mutable std::uint64_t currentKey_ = kNoRow;
  bool currentSelected_ = false;     ///< its selected state as last reported
  static constexpr std::uint64_t kNoRow = ~std::uint64_t{0};
};

/// Whether a reader listens (Qt's accessibility layer is active), kept by
/// the layer's own reports: asked after every row change of a scan, it must
/// cost no more than a load.
bool readerListens = false;

class ActivationWatch : public QAccessible::ActivationObserver {
 public:
  void accessibilityActiveChanged(bool active) override { readerListens = active; }
};

/// The lists whose interface has been made, for FollowListForAccessibility.
QHash<const QObject*, ListAccessible*>& Made() {
  static QHash<const QObject*, ListAccessible*> made;
  return made;
}

/// Tells a list's interface when the list takes the focus, after Qt has
/// reported the list itself, so that the current row is read next.
class FocusWatch : public QObject {
 public:
  explicit FocusWatch(ListView* view) : QObject(view) { view->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn) {
      QMetaObject::invokeMethod(
          this,
          [watched] {
            if (ListAccessible* list = Made().value(watched, nullptr)) list->announceCurrent();
          },
          Qt::QueuedConnection);
    }
    return false;
  }
};

// ---------------------------------------------------------------------------

int RowAccessible::index() const { return list_.indexOfKey(key_, generation_); }

QWindow* RowAccessible::window() const { return list_.window(); }

QAccessibleInterface* RowAccessible::parent() const { return &list_; }

QString RowAccessible::text(QAccessible::Text t) const {
  const int row = index();
  if (t != QAccessible::Name || row < 0) return {};
  return QString::fromStdString(list_.rows().list(row));
}

QRect RowAccessible::rect() const {
  const int row = index();
  return row < 0 ? QRect() : list_.rowRect(row);
}

QAccessible::State RowAccessible::state() const {
  QAccessible::State state;
  const int row = index();
  if (row < 0) {
    state.invalid = true;
    return state;
  }
  const ListView* view = list_.view();
  state.selectable = true;
  state.focusable = true;
  state.selected = list_.rows().selected(row);
  state.focused = list_.focusedRow() == row;
  state.disabled = !view->isEnabled();
  state.invisible = !view->isVisible();
  state.offscreen = !list_.rowShowing(row);
  return state;
}

// ---------------------------------------------------------------------------

ListAccessible::ListAccessible(ListView* view) : QAccessibleWidget(view, QAccessible::List) {
  front_ = view->list().removedFrontTotal();
  appended_ = view->list().appendedTotal();
  count_ = view->list().listCount();
  Made().insert(view, this);
  // The accessibility layer makes one interface per list for the list's
  // life, so one watch per list.
  new FocusWatch(view);
}

ListAccessible::~ListAccessible() {
  // The view may be half destroyed here: only the keys are used.
  for (auto it = Made().begin(); it != Made().end();) {
    it = it.value() == this ? Made().erase(it) : std::next(it);
  }
  dropAll();
}

QAccessible::State ListAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  if (rows().multiSelect()) {
    state.multiSelectable = true;
    state.extSelectable = true;
  }
  return state;
}

int ListAccessible::childCount() const { return rows().listCount(); }

int ListAccessible::indexOfKey(std::uint64_t key, std::uint64_t generation) const {
  if (generation != generation_ || reshuffled()) return -1;
  const std::uint64_t front = rows().removedFrontTotal();
  if (key < front) return -1;
  const std::uint64_t index = key - front;
  return index < static_cast<std::uint64_t>(rows().listCount()) ? static_cast<int>(index) : -1;
}

QAccessibleInterface* ListAccessible::child(int index) const {
  if (index < 0 || index >= rows().listCount()) return nullptr;
  sync();
  const std::uint64_t key = keyOf(index);
  const auto found = made_.find(key);
  if (found != made_.end()) {
    if (QAccessibleInterface* row = QAccessible::accessibleInterface(found->second)) return row;
    made_.erase(found);
  }
  auto* row = new RowAccessible(const_cast<ListAccessible&>(*this), key, generation_);
  made_.emplace(key, QAccessible::registerAccessibleInterface(row));
  return row;
}

int ListAccessible::indexOfChild(const QAccessibleInterface* child) const {
  const auto* row = dynamic_cast<const RowAccessible*>(child);
  if (row == nullptr || &row->owner() != this) return -1;
  return row->index();
}

QAccessibleInterface* ListAccessible::childAt(int x, int y) const {
  const QWidget* port = view()->viewport();
  const QPoint at = port->mapFromGlobal(QPoint(x, y));
  if (!port->rect().contains(at)) return nullptr;
  const int row = view()->verticalScrollBar()->value() + at.y() / view()->rowHeight();
  return child(row);
}

int ListAccessible::focusedRow() const {
  const int current = rows().listIndex();
  return view()->hasFocus() && current >= 0 && current < rows().listCount() ? current : -1;
}

QAccessibleInterface* ListAccessible::focusChild() const {
  const int row = focusedRow();
  return row < 0 ? nullptr : child(row);
}

QRect ListAccessible::rowRect(int index) const {
  const ListView* list = view();
  const QWidget* port = list->viewport();
  const int height = list->rowHeight();
  const int y = (index - list->verticalScrollBar()->value()) * height;
  return {port->mapToGlobal(QPoint(0, y)), QSize(port->width(), height)};
}

bool ListAccessible::rowShowing(int index) const {
  const ListView* list = view();
  const int top = list->verticalScrollBar()->value();
  const int height = list->rowHeight();
  return index >= top && (index - top) * height < list->viewport()->height();
}

bool ListAccessible::reshuffled() const {
  const platform::ListBox& list = rows();
  const auto expected = static_cast<std::int64_t>(count_) +
                        static_cast<std::int64_t>(list.appendedTotal() - appended_) -
                        static_cast<std::int64_t>(list.removedFrontTotal() - front_);
  return list.listCount() != expected;
}

void ListAccessible::sync() const {
  const platform::ListBox& list = rows();
  if (reshuffled()) {
    dropAll();
    currentKey_ = kNoRow;
  } else if (list.removedFrontTotal() != front_) {
    dropGoneFront(list.removedFrontTotal());
  }
  front_ = list.removedFrontTotal();
  appended_ = list.appendedTotal();
  count_ = list.listCount();
}

void ListAccessible::dropGoneFront(std::uint64_t front) const {
  // Usually one row went; after many, going through the made rows is
  // quicker than through every key that went.
  if (front - front_ <= made_.size()) {
    for (std::uint64_t key = front_; key < front; ++key) {
      const auto found = made_.find(key);
      if (found == made_.end()) continue;
      QAccessible::deleteAccessibleInterface(found->second);
      made_.erase(found);
    }
  } else {
    for (auto it = made_.begin(); it != made_.end();) {
      if (it->first < front) {
        QAccessible::deleteAccessibleInterface(it->second);
        it = made_.erase(it);
      } else {
        ++it;
      }
    }
  }
}

void ListAccessible::dropAll() const {
  for (const auto& [key, id] : made_) QAccessible::deleteAccessibleInterface(id);
  made_.clear();
  ++generation_;
}

void ListAccessible::send(int row, QAccessible::Event type) const {
  QAccessibleInterface* item = child(row);
  if (item == nullptr) return;
  QAccessibleEvent event(item, type);
  QAccessible::updateAccessibility(&event);
}

void ListAccessible::follow(Change change) {
  sync();
  switch (change) {
    case Change::RowText:
      // Rows rewritten in place (the throughput table's few rows).
      for (const auto& [key, id] : made_) {
        QAccessibleInterface* row = QAccessible::accessibleInterface(id);
        if (row == nullptr) continue;
        QAccessibleEvent event(row, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
      }
      break;
    case Change::ListIndex: {
      const int row = focusedRow();
      if (row < 0 || keyOf(row) == currentKey_) break;
      currentKey_ = keyOf(row);
      currentSelected_ = rows().selected(row);
      send(row, QAccessible::Focus);
      if (currentSelected_) send(row, QAccessible::Selection);
      break;
    }
    case Change::RowSelection: {
      // Reported for the focused row only: moving through a list
      // reselects every row, and a scan selects its newest rows.
      const int row = focusedRow();
      if (row < 0 || keyOf(row) != currentKey_) break;
      const bool selected = rows().selected(row);
      if (selected == currentSelected_) break;
      currentSelected_ = selected;
      send(row, selected ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
      break;
    }
    default:
      break;
  }
}

void ListAccessible::announceCurrent() {
  const int row = focusedRow();
  if (row < 0) return;
  currentKey_ = keyOf(row);
  currentSelected_ = rows().selected(row);
  send(row, QAccessible::Focus);
}

QAccessibleInterface* MakeListAccessible(const QString&, QObject* object) {
  auto* view = qobject_cast<ListView*>(object);
  return view != nullptr ? new ListAccessible(view) : nullptr;
}

}  // namespace

void InstallListAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(MakeListAccessible);
    static ActivationWatch watch;
    QAccessible::installActivationObserver(&watch);
    readerListens = QAccessible::isActive();
    return true;
  }();
  (void)installed;
}

void FollowListForAccessibility(ListView& view, Change change) {
  // Nothing to tell while no reader listens; the made rows catch up with
  // the list when one next asks for a row.
  if (!readerListens) return;
  if (ListAccessible* list = Made().value(&view, nullptr)) list->follow(change);
}

}  // namespace desktop
