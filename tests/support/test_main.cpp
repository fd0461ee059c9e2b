// SPDX-License-Identifier: GPL-3.0-or-later
// Shared main for the Qt-based tests: headless platform, one application object.
#include <gtest/gtest.h>

#include "qtclock.h"

#include <QApplication>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (!std::getenv("AMOR_TEST_REAL_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    amor::UseQtClockByDefault();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
