// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The placeholder that holds the content block's place in the show program as
// built. The generator searches for exactly these bytes in its carried copy of the
// show and replaces them with a block built from the user's texts.
#include <QByteArray>
#include <QStringList>

namespace amor {

// The 38 lines of the placeholder's line list. They are also lines 12 to 49 of the
// default confession text.
const QStringList &PlaceholderLines();

// The whole placeholder: kBlockSize bytes, no zero byte, no marker word.
const QByteArray &PlaceholderBytes();

} // namespace amor
