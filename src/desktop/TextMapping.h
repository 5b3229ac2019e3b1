// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text boxes keep their text as UTF-8 with selections counted in code points,
// and multi-line ones break lines with CR LF. Qt's editors hold UTF-16 with a
// single line feed per break. These helpers convert texts and caret positions
// between the two.

#include <QString>

#include <string>

namespace desktop {

/// The editor's text for a text box's text.
[[nodiscard]] QString ViewText(const std::string& model, bool multiLine);
/// The text box's text for an editor's text.
[[nodiscard]] std::string ModelText(const QString& view, bool multiLine);
/// Editor position (UTF-16 units) of a code-point position in the model text.
[[nodiscard]] int ViewIndex(const std::string& model, int modelIndex, bool multiLine);
/// Code-point position in the model text of an editor position.
[[nodiscard]] int ModelIndex(const std::string& model, int viewIndex, bool multiLine);

}  // namespace desktop
