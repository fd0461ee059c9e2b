// SPDX-License-Identifier: GPL-3.0-or-later
// `amorbox preview`: writes one still of the show as PNG.
#include "preview.h"

#include "sendermedia.h"

#include "cli.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

#include <cstdio>

namespace amor {

namespace {

int Fail(const QString &s)
{
    std::fprintf(stderr, "amorbox: %s\n", s.toUtf8().constData());
    return 1;
}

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
            const QStringList wh = value.split(QLatin1Char('x'));
            bool okW = false, okH = false;
            if (wh.size() == 2)
                request.size = QSize(wh[0].toInt(&okW), wh[1].toInt(&okH));
            if (!okW || !okH)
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
    const auto texts = CommandTexts(textsFile);
    if (!texts)
        return Fail(texts.error());
    request.texts = *texts;
    request.wanted = MomentBit(*at);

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
    renderer.start(request);
    QCoreApplication::exec();
    if (!failure.isEmpty() || picture.isNull())
        return Fail(QStringLiteral("preview: %1").arg(failure.isEmpty() ? QStringLiteral("no picture") : failure));

    // Through a temporary file beside it: a failed write leaves no half picture.
    QSaveFile file(out);
    QImageWriter writer(&file, "png");
    if (!file.open(QIODevice::WriteOnly) || !writer.write(picture) || !file.commit())
        return Fail(QStringLiteral("cannot write %1: %2").arg(out, file.errorString()));
    std::printf("%s\n", QDir::cleanPath(QFileInfo(out).absoluteFilePath()).toUtf8().constData());
    return 0;
}

} // namespace amor
