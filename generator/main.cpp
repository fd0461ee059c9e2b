// SPDX-License-Identifier: GPL-3.0-or-later
// The generator. With a command it works on the command line; without one it
// opens its windows.
#include "cli.h"

#include "ui.h"
#include "preview.h"
#include "videoexport.h"

#include "qtclock.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

[[maybe_unused]] bool DisplayAvailable()
{
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM");
}

} // namespace

int main(int argc, char **argv)
{
    amor::UseQtClockByDefault();
    QCoreApplication::setApplicationName(QStringLiteral("Amorbox"));
    QCoreApplication::setOrganizationName(QStringLiteral("Amorbox"));
    QCoreApplication::setApplicationVersion(QStringLiteral(AMOR_VERSION));
    // The video and preview renderers draw, so they need an application of their own kind.
    if (argc > 1 && std::strcmp(argv[1], amor::kVideoRenderCommand) == 0)
        return amor::RunVideoRenderCommand(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], amor::kPreviewRenderCommand) == 0)
        return amor::RunPreviewRenderCommand(argc, argv);
    if (argc > 1) {
        QCoreApplication app(argc, argv);
        return amor::RunCommandLine(app.arguments().mid(1));
    }
    if (DisplayAvailable()) {
        QApplication app(argc, argv);
        return amor::RunGeneratorUi(app);
    }
    std::fprintf(stderr, "amorbox: no display to open the window on; use \"amorbox generate\" "
                         "(see amorbox --help)\n");
    return 1;
}
