// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writing all of a buffer to a file descriptor, through short writes and
// interrupted calls.
#include <QByteArrayView>

namespace amor {

// False when a write failed (errno says why; EIO for a write of nothing).
bool WriteAll(int fd, QByteArrayView bytes);

} // namespace amor
