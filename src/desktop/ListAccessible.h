// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What assistive technology (a screen reader over AT-SPI) learns of a list
// widget: a list whose rows are its children, each with its text, selected
// and focused states and place on the screen, and focus and selection events
// as the user moves the current row.
//
// A list can hold 32,000 rows. A row's accessible object is made only when
// a reader asks for that row, and found again in O(1): it is filed under the
// row's position counted from the list's first row ever (rows dropped from
// the front included), which stays the same while older rows go, so a
// reader's handle on a row keeps reading that row during a scan. Nothing of
// this runs until a reader (or a test) first asks for a list's interface.

#include "platform/Controls.h"

namespace desktop {

class ListView;

/// Makes the accessibility layer describe every ListView by its rows. Called
/// before the first list widget is made; later calls do nothing.
void InstallListAccessibility();

/// A change of the list's rows, current row or selection, for the list's
/// accessible interface when one has been asked for (otherwise nothing).
void FollowListForAccessibility(ListView& view, platform::Change change);

}  // namespace desktop
