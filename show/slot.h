#pragma once
#include <QByteArray>

namespace amor {
// The bytes of this program's content block, read from its slot up to the
// terminating zero. In the program as built this is the placeholder; in a
// generated copy it is the block the generator wrote.
QByteArray ReadContentSlot();
}
