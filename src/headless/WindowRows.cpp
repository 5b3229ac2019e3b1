// SPDX-License-Identifier: GPL-3.0-or-later
#include "headless/WindowRows.h"

#include <iterator>
#include <string_view>

#include "headless/Jobs.h"
#include "headless/RowLists.h"
#include "ui/Form1.h"

namespace headless {

using platform::Number;

WindowRows::WindowRows(ui::Form1& form, std::optional<Number> replayTo, OnRow onRow)
    : form_(form), replayTo_(std::move(replayTo)), onRow_(std::move(onRow)),
      replaying_(replayTo_.has_value()), testedBase_(form.state.testedCount) {
  platform::ListBox* lists[] = {&form.lsPrimes, &form.lsComp, &form.lsMissed, &form.lsResistant,
                                &form.lsPseudo};
  static_assert(std::size(lists) == kListNames.size());
  for (std::size_t i = 0; i < std::size(lists); ++i) {
    platform::ListBox* list = lists[i];
    // The lists keep only their newest row: a row handed on is needed by
    // nothing but the steps of its own outcome, which use the newest row
    // alone, and rows of 100,000 characters would otherwise pile up by the
    // thousand.
    list->observer = [this, list, i](platform::Change change) {
      if (change != platform::Change::RowAppended) return;
      take(i, list->list(list->listCount() - 1));
      while (list->listCount() > 1) list->removeItem(0);
    };
  }
  // A single number's verdict, when the run gives it (as lbPrimeCnt shows
  // it).
  form.lbPrimeCnt.observer = [this](platform::Change change) {
    if (change != platform::Change::Caption || !form_.state.verdict) return;
    take(kVerdictRows, std::string(VerdictText(*form_.state.verdict)));
  };
}

void WindowRows::take(std::size_t list, const std::string& text) {
  if (replaying_) {
    const Number& n = form_.state.curN;
    if (n < *replayTo_) return;  // a number before the stretch: no row
    replaying_ = false;
    testedBase_ = form_.state.testedCount - (n >= Number(2) ? 1 : 0);
  }
  onRow_(list, text);
}

std::uint64_t WindowRows::tested() const { return form_.state.testedCount - testedBase_; }

std::uint64_t WindowRows::testedBefore(const Number& n) const {
  return tested() - (n >= Number(2) ? 1 : 0);
}

}  // namespace headless
