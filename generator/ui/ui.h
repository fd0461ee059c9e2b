// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The generator's windows: splash, main window, message windows, configuration.
class QApplication;

namespace amor {
// Runs the generator's windows until the program ends; returns the exit code.
int RunGeneratorUi(QApplication &app);
}
