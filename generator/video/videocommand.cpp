// SPDX-License-Identifier: GPL-3.0-or-later
// `amorbox video`: exports the show as an MP4 from the command line.
#include "videoexport.h"

#include "textscommand.h"
#include "generation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace amor {

namespace {

// Number of the last termination signal received, 0 while none; the handler writes it and the
// polling timer below reads it.
std::atomic<int> gInterrupted{0};

void OnInterrupt(int sig) { gInterrupted = sig; }

// Formats seconds as minutes and two-digit seconds: 125 gives "2:05", and 59 gives "0:59".
QString Clock(int seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

int RunVideoCommand(const QStringList &args)
{
    VideoOptions options;
    QString textsFile;
    // Each option takes the next argument as its value, and the loop skips that value at the end;
    // an option given last, without a value, falls through to the unexpected-argument error.
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        const bool hasValue = i + 1 < args.size();
        const QString value = hasValue ? args[i + 1] : QString();
        auto bad = [&](const QString &what) {
            return Fail(QStringLiteral("video: %1 needs %2 (see amorbox --help)").arg(a, what));
        };
        // An empty name would silently mean the default file (the saved texts, the
        // desktop's video, the show's music): refused instead.
        if ((a == QLatin1String("--texts") || a == QLatin1String("--out") || a == QLatin1String("--music"))
            && hasValue && value.isEmpty())
            return bad(QStringLiteral("a file name"));
        if (a == QLatin1String("--texts") && hasValue) {
            textsFile = value;
        } else if (a == QLatin1String("--out") && hasValue) {
            options.out = value;
        } else if (a == QLatin1String("--music") && hasValue) {
            options.music = value;
        } else if (a == QLatin1String("--picture") && hasValue) {
            options.picture = value;
        } else if (a == QLatin1String("--size") && hasValue) {
            if (!ParseVideoSize(value, &options.size))
                return bad(QStringLiteral("WxH, e.g. 1920x1080 or 1280x720"));
        } else if (a == QLatin1String("--fps") && hasValue) {
            bool ok = false;
            options.fps = value.toInt(&ok);
            if (!ok)
                return bad(QStringLiteral("a number"));
        } else if (a == QLatin1String("--date") && hasValue) {
            options.date = QDate::fromString(value, Qt::ISODate);
            if (!options.date.isValid())
                return bad(QStringLiteral("a date YYYY-MM-DD"));
        } else if (a == QLatin1String("--seed") && hasValue) {
            bool ok = false;
            options.seed = value.toUInt(&ok);
            if (!ok)
                return bad(QStringLiteral("a number"));
        } else if (a == QLatin1String("--stop-at-ms") && hasValue) {
            // Ends the video early; for tests, not in the help.
            options.stopAtMs = value.toLongLong();
        } else {
            return Fail(QStringLiteral("video: unexpected argument \"%1\" (see amorbox --help)").arg(a));
        }
        ++i;
    }

    // An empty textsFile asks for the default texts; an error string from CommandTexts ends the
    // command with that message.
    const auto texts = CommandTexts(textsFile);
    if (!texts)
        return Fail(texts.error());
    options.texts = *texts;
    // Without --out, the video goes to amor.mp4 in the desktop folder; an empty result from
    // DesktopFolder means there is neither a desktop nor a home folder.
    if (options.out.isEmpty()) {
        const QString folder = DesktopFolder();
        if (folder.isEmpty())
            return Fail(QStringLiteral("no desktop or home folder; choose a file with --out FILE.mp4"));
        options.out = QDir(folder).filePath(QStringLiteral("amor.mp4"));
    }

    // Ctrl-C or a termination request: stop cleanly, leave nothing behind.
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    std::signal(SIGHUP, OnInterrupt);

    // Progress lines are drawn only when standard error is a terminal, so logs and pipes get just
    // the final result.
    const bool terminal = ::isatty(STDERR_FILENO);
    VideoExport exporter;
    int code = 1;
    bool lineOpen = false;
    // total <= 0 is the measuring phase and left < 0 an unknown estimate; with done 450, total
    // 1800 and left 125 the line reads "25%  2:05 left". "\r\033[K" returns to the line's start
    // and clears it, so each update overwrites the last one.
    QObject::connect(&exporter, &VideoExport::progress, [&](int done, int total, int left) {
        if (!terminal)
            return;
        const QString text = total <= 0 ? QStringLiteral("measuring the show...")
                             : left < 0  ? QStringLiteral("%1%").arg(done * 100 / total)
                                         : QStringLiteral("%1%  %2 left").arg(done * 100 / total).arg(Clock(left));
        std::fprintf(stderr, "\r\033[Kvideo: %s", text.toUtf8().constData());
        std::fflush(stderr);
        lineOpen = true;
    });
    // This arrives queued from the event loop, so QCoreApplication::exit lands inside the exec()
    // below even when start() failed at once. Success prints the clean path on standard output; a
    // cancel gives 130, the shell's usual code for an interrupt.
    QObject::connect(&exporter, &VideoExport::finished,
                     [&](bool ok, const QString &path, const QString &message) {
                         // Ends an open progress line so that the result starts on a line of its
                         // own.
                         if (lineOpen)
                             std::fputs("\n", stderr);
                         if (ok) {
                             std::printf("%s\n", QDir::cleanPath(path).toUtf8().constData());
                             std::fflush(stdout);
                             code = 0;
                         } else {
                             Fail(message);
                             code = exporter.cancelled() ? 130 : 1;
                         }
                         QCoreApplication::exit(code);
                     });
    // The handler only records the signal; this timer, firing every 100 ms in the event loop,
    // turns it into a cancel, which kills the processes and removes the files.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (gInterrupted && exporter.running())
            exporter.cancel();
    });
    watch.start(100);
    exporter.start(options);
    QCoreApplication::exec();
    return code;
}

} // namespace amor
