#pragma once
#include <QStringList>

namespace amor {
// The generator's command line (everything after the program name). Returns the
// exit code.
int RunCommandLine(const QStringList &args);
// The texts `generate` uses without --texts: the settings store's current texts.
}
