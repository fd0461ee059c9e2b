// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Windows generator's command line (generate, inspect, texts).
#include <string>
#include <vector>

namespace amor::wingen {

// Writes to the standard handles the program was given, or to the console it
// was started from.
void AttachStandardStreams();
// Runs one command (args without the program's name); gives the exit code.
int RunCommandLine(const std::vector<std::wstring> &args);

} // namespace amor::wingen
