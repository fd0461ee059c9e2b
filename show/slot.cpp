// SPDX-License-Identifier: GPL-3.0-or-later
#include "show/slot.h"

#include "contentblock.h"

#include <QCoreApplication>

#include <cstring>

// The slot itself is defined in slotdata.S: the placeholder bytes and a zero, in a
// section of their own. Being defined outside C++, the compiler can neither fold
// its length nor copy its content; the barrier below keeps it from assuming
// anything about the bytes when it reads them.
extern "C" const char amor_content_slot[];

namespace amor {

QByteArray ReadContentSlot()
{
    const char *p = amor_content_slot;
    asm volatile("" : "+r"(p) : : "memory");
    return QByteArray(p, qsizetype(strnlen(p, size_t(kBlockSize))));
}

QString ShowFolder()
{
    return QCoreApplication::applicationDirPath();
}

carried::Media CarriedMediaOfProgram()
{
    const CarriedRead r = ReadCarriedMedia(QCoreApplication::applicationFilePath());
    return r.media ? *r.media : carried::Media{};
}

} // namespace amor
