// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The cap on a row's residue text, shared by the window's engine (scan/)
// and the batch engine (batch/), which must store the same characters.

#include <cstddef>

namespace platform {

/// A row's residue text is stored up to this many characters. Every residue
/// is still computed and tested; those that no longer fit are only counted,
/// and the stored text ends with a note of how many were left out (see
/// scan::ResidueText). An extreme LogB multiplier could otherwise build
/// gigabytes of text for a single number.
inline constexpr std::size_t kMaxResidueText = 100000;

}  // namespace platform
