// SPDX-License-Identifier: GPL-3.0-or-later
// `amorbox preview`: writes one still of the show as PNG.
#include "preview.h"

#include "sendermedia.h"

#include "textscommand.h"
#include "generation.h"
#include "videoexport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace amor {

namespace {

std::atomic<int> gInterrupted{0};

void OnInterrupt(int sig) { gInterrupted = sig; }

} // namespace

int RunPreviewCommand(const QStringList &args)
{
    PreviewRequest request;
    QString textsFile, out;
    std::optional<PreviewMoment> at;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (i + 1 >= args.size())
            return Fail(QStringLiteral("preview: unexpected argument \"%1\" (see amorbox --help)").arg(a));
        const QString value = args[++i];
        // An empty name would silently mean the saved texts: refused, as for --out.
        if ((a == QLatin1String("--texts") || a == QLatin1String("--out")) && value.isEmpty())
            return Fail(QStringLiteral("preview: %1 needs a file name").arg(a));
        if (a == QLatin1String("--texts")) {
            textsFile = value;
        } else if (a == QLatin1String("--out")) {
            out = value;
        } else if (a == QLatin1String("--picture")) {
            // The sender's own backdrop, checked as generate checks it.
            if (const auto own = PrepareOwnPicture(value); !own)
                return Fail(QStringLiteral("preview: %1").arg(own.error().en));
            request.picture = QFileInfo(value).absoluteFilePath();
        } else if (a == QLatin1String("--at")) {
            at = MomentFromName(value);
            if (!at)
                return Fail(QStringLiteral("preview: --at needs confession, afterFlowers, heart or closing"));
        } else if (a == QLatin1String("--size")) {
            // Read as `video` reads it (1920X1080 and 1080p included).
            if (!ParseVideoSize(value, &request.size))
                return Fail(QStringLiteral("preview: --size needs WxH, e.g. 1920x1080"));
            if (const QString problem = CheckPreviewSize(request.size); !problem.isEmpty())
                return Fail(problem);
        } else if (a == QLatin1String("--date")) {
            // The show's "today" (the festival segments); not in the help.
            request.date = QDate::fromString(value, Qt::ISODate);
            if (!request.date.isValid())
                return Fail(QStringLiteral("preview: --date needs YYYY-MM-DD"));
        } else if (a == QLatin1String("--seed")) {
            bool ok = false;
            request.seed = value.toUInt(&ok);
            if (!ok)
                return Fail(QStringLiteral("preview: --seed needs a number"));
        } else {
            return Fail(QStringLiteral("preview: unexpected argument \"%1\" (see amorbox --help)").arg(a));
        }
    }
    if (!at)
        return Fail(QStringLiteral("preview: give the moment with --at"));
    if (out.isEmpty())
        return Fail(QStringLiteral("preview: give the picture to write with --out FILE.png"));
    // Refused before the render rather than after it.
    if (const QFileInfo outInfo(out); !outInfo.absoluteDir().exists())
        return Fail(QStringLiteral("the folder %1 does not exist")
                        .arg(QDir::toNativeSeparators(outInfo.absolutePath())));
    if (const auto allowed = CheckOutputFile(out); !allowed)
        return Fail(allowed.error());
    const auto texts = CommandTexts(textsFile);
    if (!texts)
        return Fail(texts.error());
    request.texts = *texts;
    request.wanted = MomentBit(*at);

    // Ctrl-C, a termination request or a closed terminal: the renderer and its
    // folder go before the program ends.
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    std::signal(SIGHUP, OnInterrupt);
    PreviewRenderer renderer;
    QImage picture;
    QString failure;
    QObject::connect(&renderer, &PreviewRenderer::still, [&](PreviewMoment moment, const QImage &image) {
        if (moment == *at)
            picture = image;
    });
    QObject::connect(&renderer, &PreviewRenderer::finished, [&](bool ok, const QString &message) {
        if (!ok)
            failure = message;
        QCoreApplication::exit(0);
    });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (gInterrupted) {
            renderer.cancel();
            QCoreApplication::exit(0);
        }
    });
    watch.start(100);
    renderer.start(request);
    QCoreApplication::exec();
    watch.stop();
    if (gInterrupted) {
        renderer.cancel();
        Fail(QStringLiteral("preview: interrupted; nothing was written"));
        return 130;
    }
    if (!failure.isEmpty() || picture.isNull())
        return Fail(QStringLiteral("preview: %1").arg(failure.isEmpty() ? QStringLiteral("no picture") : failure));

    // Made in memory, then written as the show program is: through a file of its
    // own beside the target, renamed over it; a link there is replaced, never
    // written through, and a failed write leaves no half picture.
    QByteArray png;
    {
        QBuffer buffer(&png);
        QImageWriter writer(&buffer, "png");
        if (!buffer.open(QIODevice::WriteOnly) || !writer.write(picture))
            return Fail(QStringLiteral("cannot make the picture: %1").arg(writer.errorString()));
    }
    if (const auto written = WritePiecesAtomically(out, {QByteArrayView(png)}, false); !written)
        return Fail(written.error());
    std::printf("%s\n", QDir::cleanPath(QFileInfo(out).absoluteFilePath()).toUtf8().constData());
    return 0;
}

} // namespace amor
