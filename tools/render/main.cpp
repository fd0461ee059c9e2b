// SPDX-License-Identifier: GPL-3.0-or-later
// amor-render: runs the show headless in virtual time.
//
//   amor-render [--texts FILE | --show FILE] [--screen WxH] [--date YYYY-MM-DD]
//               [--seed N] [--run-dir DIR] [--trace FILE] [--frames DIR --fps N]
//   amor-render --lunar FROM TO
//
// Prints the show's virtual duration and exits with the show's exit code.
#include "renderhost.h"

#include "carriedfile.h"
#include "contentblock.h"
#include "lunar.h"
#include "placeholder.h"
#include "qtbridge.h"
#include "qtclock.h"
#include "scheduler.h"
#include "showrun.h"
#include "common/textsjson.h"
#include "trace.h"

#include "fonts.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace amor;
using namespace amor::show;

namespace {

int Fail(const QString &why)
{
    std::fprintf(stderr, "amor-render: %s\n", qPrintable(why));
    return 2;
}

// The content block of a generated show program: it sits where the placeholder
// sits in the show as built (amor-show next to this tool), or for a Linux show
// that needs nothing installed, in the launcher image (amor-show-linux). Whatever
// follows the image (the sender's own media) does not matter here.
bool BlockOfShow(const QString &path, QByteArray *block, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = "cannot read " + path;
        return false;
    }
    const QDir bin(QCoreApplication::applicationDirPath());
    qsizetype at = -1;
    QString tried;
    for (const char *name : {"amor-show", "amor-show-linux"}) {
        QFile built(bin.filePath(QString::fromLatin1(name)));
        if (!built.open(QIODevice::ReadOnly))
            continue;
        tried += (tried.isEmpty() ? "" : ", ") + built.fileName();
        if (built.size() > f.size())
            continue;
        const QByteArray image = built.readAll();
        const qsizetype offset = image.indexOf(PlaceholderBytes());
        if (offset < 0)
            continue;
        f.seek(0);
        const QByteArray head = f.read(image.size());
        if (head.size() == image.size() && std::equal(head.begin(), head.begin() + offset, image.begin())
            && std::equal(head.begin() + offset + kBlockSize, head.end(), image.begin() + offset + kBlockSize)) {
            at = offset;
            break;
        }
        if (at < 0 && built.size() == f.size() && QLatin1String(name) == QLatin1String("amor-show"))
            at = offset; // the show as built with some other bytes in its block
    }
    if (tried.isEmpty()) {
        *error = "cannot read amor-show beside this tool to find the content block's place";
        return false;
    }
    if (at < 0) {
        *error = path + " holds no readable texts: it is not a show program written from " + tried;
        return false;
    }
    if (!f.seek(at)) {
        *error = "cannot read " + path;
        return false;
    }
    *block = f.read(kBlockSize);
    if (block->size() < kBlockSize) {
        *error = path + " is too short to be a show program";
        return false;
    }
    // Only a block the generator wrote is played: the placeholder of the program as
    // built, or bytes that do not read as the four texts closed by the end marker
    // (garbage, a damaged or cut block), are refused rather than shown as texts.
    if (*block == PlaceholderBytes()) {
        *error = path + " holds no texts yet: it is the show program as built, not a written one";
        return false;
    }
    const qsizetype zero = block->indexOf('\0');
    const QByteArray text = zero < 0 ? *block : block->left(zero);
    if (ParseContentBlock(*block).size() != 4 || !text.contains(kEndMarker)) {
        *error = path + " holds no readable texts: its text block is damaged or it is not a show program";
        return false;
    }
    return true;
}

bool ParseDate(const QString &s, QDate *d)
{
    *d = QDate::fromString(s, Qt::ISODate);
    return d->isValid();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    RegisterEmbeddedFonts();

    QCommandLineParser cli;
    cli.setApplicationDescription("Runs the show headless in virtual time.");
    cli.addHelpOption();
    const QCommandLineOption texts("texts", "UTF-8 JSON texts file.", "FILE");
    const QCommandLineOption show("show", "A generated show program.", "FILE");
    const QCommandLineOption screen("screen", "Screen size (default 1024x768).", "WxH", "1024x768");
    const QCommandLineOption date("date", "Today's date (default: today).", "YYYY-MM-DD");
    const QCommandLineOption seed("seed", "Random seed.", "N");
    const QCommandLineOption runDir("run-dir", "Folder the show runs from.", "DIR");
    const QCommandLineOption traceOpt("trace", "Trace file (JSON Lines).", "FILE");
    const QCommandLineOption frames("frames", "Folder for PNG frames.", "DIR");
    const QCommandLineOption fps("fps", "Frames per second (default 2).", "N", "2");
    const QCommandLineOption lunar("lunar", "Print the lunar date of every day FROM..TO.");
    cli.addOptions({texts, show, screen, date, seed, runDir, traceOpt, frames, fps, lunar});
    cli.process(app);

    if (cli.isSet(lunar)) {
        const QStringList pos = cli.positionalArguments();
        QDate from, to;
        if (pos.size() != 2 || !ParseDate(pos[0], &from) || !ParseDate(pos[1], &to))
            return Fail("--lunar needs two dates YYYY-MM-DD");
        for (QDate d = from; d <= to; d = d.addDays(1))
            std::printf("%s\n", FormatLunarLine(d.year(), d.month(), d.day()).c_str());
        return 0;
    }

    // The content.
    QList<QByteArray> fields;
    if (cli.isSet(texts) && cli.isSet(show))
        return Fail("give --texts or --show, not both");
    if (cli.isSet(texts)) {
        QFile f(cli.value(texts));
        if (!f.open(QIODevice::ReadOnly))
            return Fail("cannot read " + f.fileName());
        ShowTexts t;
        QString error;
        if (!ParseTextsJson(f.read(1 << 20), &t, &error))
            return Fail(error);
        if (!BlockFits(t))
            return Fail("the texts do not fit the content block");
        fields = ParseContentBlock(BuildContentBlock(t));
    } else if (cli.isSet(show)) {
        QByteArray block;
        QString error;
        if (!BlockOfShow(cli.value(show), &block, &error))
            return Fail(error);
        fields = ParseContentBlock(block);
    } else {
        fields = ParseContentBlock(BuildContentBlock(DefaultTexts()));
    }

    const QStringList wh = cli.value(screen).split(QLatin1Char('x'));
    bool okW = false, okH = false;
    const QSize size = wh.size() == 2 ? QSize(wh[0].toInt(&okW), wh[1].toInt(&okH)) : QSize();
    if (!okW || !okH || size.width() <= 0 || size.height() <= 0)
        return Fail("--screen needs WxH");

    ShowConfig config;
    config.texts = FieldsByName(fields);
    QDate today = QDate::currentDate();
    if (cli.isSet(date) && !ParseDate(cli.value(date), &today))
        return Fail("--date needs YYYY-MM-DD");
    config.today = FromQt(today);
    config.seed = 1;
    if (cli.isSet(seed)) {
        bool ok = false;
        config.seed = cli.value(seed).toUInt(&ok);
        if (!ok)
            return Fail("--seed needs a number");
    }
    QTemporaryDir scratch;
    const QString folder = cli.isSet(runDir) ? cli.value(runDir) : scratch.path();
    if (!QDir(folder).exists())
        return Fail("no folder " + folder);
    config.embeddedMusic = EmbeddedMusic();
    // A generated program plays what it carries after its image, as the show would.
    if (cli.isSet(show)) {
        const CarriedRead own = ReadCarriedMedia(cli.value(show));
        if (own.media)
            SetOwnMedia(config, *own.media);
    }

    auto clock = MakeVirtualScheduler();
    clock->setPumpEvents(false);
    SetCurrentScheduler(clock.get());
    Trace trace;
    trace.setClock(clock.get());
    if (cli.isSet(traceOpt) && !trace.openFile(QFile::encodeName(cli.value(traceOpt)).toStdString()))
        return Fail("cannot write " + cli.value(traceOpt));

    RenderHost host(folder, size);
    int code = 0;
    {
        ShowRun run(std::move(config), host, *clock, &trace);
        std::unique_ptr<FrameRecorder> recorder;
        if (cli.isSet(frames))
            recorder = std::make_unique<FrameRecorder>(*clock, run, host, cli.value(frames), cli.value(fps).toInt());
        code = run.run();
    }
    trace.close();
    SetCurrentScheduler(nullptr);
    std::printf("virtual duration: %lld ms\n", static_cast<long long>(clock->nowMs()));
    return code;
}
