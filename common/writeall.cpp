// SPDX-License-Identifier: GPL-3.0-or-later
#include "writeall.h"

#include <cerrno>

#include <unistd.h>

namespace amor {

// Loops write until every byte is taken: EINTR retries the call, a short write resumes after the
// bytes written, and a zero-byte write fails with errno set to EIO.
bool WriteAll(int fd, QByteArrayView bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
}

} // namespace amor
