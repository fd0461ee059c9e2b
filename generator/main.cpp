// The generator. With a command it works on the command line; without one it
// opens its windows.
#include "cli.h"

#include "ui.h"

#include "qtclock.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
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
