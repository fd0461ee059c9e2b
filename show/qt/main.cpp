// SPDX-License-Identifier: GPL-3.0-or-later
// The show program: everything happens in the show application library.
#include "desktop.h"
#include "show/slot.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char *programName = "amor-show";
bool noDisplay = false;
QStringList heldMessages;

// While the application starts, Qt reports a display it cannot open with a
// warning, then gives up with a message about reinstalling and an abort. The show
// says instead in one line that it needs a graphical desktop and ends with 1.
// Other messages of the start are held and given once the application is there.
void StartMessages(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    const bool platform = context.category && std::strncmp(context.category, "qt.qpa.", 7) == 0;
    if (platform && text.contains(QLatin1String("could not connect to display")))
        noDisplay = true;
    if (type != QtFatalMsg) {
        heldMessages.append(qFormatLogMessage(type, context, text));
        return;
    }
    if (noDisplay) {
        const char *display = std::getenv("DISPLAY");
        if (display && *display)
            std::fprintf(stderr, "%s: the show needs a graphical desktop; cannot open the display %s\n", programName,
                         display);
        else
            std::fprintf(stderr, "%s: the show needs a graphical desktop, and there is none here (DISPLAY is not set)\n",
                         programName);
        std::fflush(stderr);
        std::_Exit(1);
    }
    for (const QString &held : heldMessages)
        std::fprintf(stderr, "%s\n", qPrintable(held));
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 0 && argv[0] && argv[0][0]) {
        const char *slash = std::strrchr(argv[0], '/');
        programName = slash ? slash + 1 : argv[0];
    }
    const QtMessageHandler previous = qInstallMessageHandler(StartMessages);
    QApplication app(argc, argv);
    qInstallMessageHandler(previous);
    for (const QString &held : std::as_const(heldMessages))
        std::fprintf(stderr, "%s\n", qPrintable(held));
    heldMessages.clear();
    return amor::show::RunShowProgram(app, amor::ReadContentSlot(), amor::ShowFolder(),
                                      amor::CarriedMediaOfProgram());
}
