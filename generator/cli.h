// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The generator's command line. Each command makes its own context (store and
// texts) and reports every failure as one line on stderr and exit code 1; it never
// waits for or shows anything the way the windows do.
#include <QStringList>

namespace amor {

// Everything after the program name. Returns the exit code.
int RunCommandLine(const QStringList &args);

} // namespace amor
