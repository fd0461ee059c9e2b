// SPDX-License-Identifier: GPL-3.0-or-later
// The show program: everything happens in the show application library.
#include "desktop.h"
#include "slot.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return amor::show::RunShowProgram(app, amor::ReadContentSlot(), amor::ShowFolder(),
                                      amor::CarriedMediaOfProgram());
}
