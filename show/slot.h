// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>

#include "carriedfile.h"

namespace amor {
// The bytes of this program's content block, read from its slot up to the
// terminating zero. In the program as built this is the placeholder; in a
// generated copy it is the block the generator wrote. In the show started by the
// Linux launcher (slot_launched.cpp) it is the block of the launcher's own slot,
// handed over when it started the show.
QByteArray ReadContentSlot();

// The folder of the program the recipient started: the show's own folder, or for
// the show started by the launcher the launcher's folder.
QString ShowFolder();

// The sender's own media carried after this program's image: read from the
// program's own file, or for the show started by the launcher from the launcher's
// file it hands over. Nothing when there is none or it is damaged.
carried::Media CarriedMediaOfProgram();
}
