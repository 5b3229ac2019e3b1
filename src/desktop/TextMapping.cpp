// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/TextMapping.h"

#include "platform/Utf8.h"

namespace desktop {

namespace {

/// Walks the model text one step at a time: a step is one code point, or
/// the CR LF pair of a multi-line text, which the editor holds as one unit.
class Walker {
 public:
  Walker(const std::string& text, bool multiLine) : text_(text), multiLine_(multiLine) {}

  [[nodiscard]] bool done() const { return at_ >= text_.size(); }
  /// Advances one step; returns the code points and editor units it spans.
  void step(int& codePoints, int& viewUnits) {
    const auto lead = static_cast<unsigned char>(text_[at_]);
    if (multiLine_ && lead == '\r' && at_ + 1 < text_.size() && text_[at_ + 1] == '\n') {
      at_ += 2;
      codePoints = 2;
      viewUnits = 1;
      return;
    }
    const std::size_t bytes = platform::CharacterEnd(text_, at_) - at_;
    at_ += bytes;
    codePoints = 1;
    viewUnits = bytes == 4 ? 2 : 1;
  }

 private:
  const std::string& text_;
  bool multiLine_;
  std::size_t at_ = 0;
};

}  // namespace

QString ViewText(const std::string& model, bool multiLine) {
  QString text = QString::fromStdString(model);
  if (multiLine) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar('\r'), QChar('\n'));
  }
  return text;
}

std::string ModelText(const QString& view, bool multiLine) {
  if (!multiLine) return view.toStdString();
  QString text = view;
  text.replace(QChar('\n'), QStringLiteral("\r\n"));
  return text.toStdString();
}

int ViewIndex(const std::string& model, int modelIndex, bool multiLine) {
  Walker walk(model, multiLine);
  int codePoints = 0;
  int units = 0;
  while (!walk.done() && codePoints < modelIndex) {
    int cp = 0;
    int unit = 0;
    walk.step(cp, unit);
    codePoints += cp;
    units += unit;
  }
  return units;
}

int ModelIndex(const std::string& model, int viewIndex, bool multiLine) {
  Walker walk(model, multiLine);
  int codePoints = 0;
  int units = 0;
  while (!walk.done() && units < viewIndex) {
    int cp = 0;
    int unit = 0;
    walk.step(cp, unit);
    codePoints += cp;
    units += unit;
  }
  return codePoints;
}

}  // namespace desktop
