// SPDX-License-Identifier: GPL-3.0-or-later
// The renderer of a video export, run as a hidden command in a process of its own:
// plays the show in virtual time with the real engine and writes every frame as
// raw planar YUV 4:2:0 to standard output (or, with --measure, prints the show's
// length and the moment its music starts).
#include "videoexport.h"

#include "ownmedia.h"
#include "sendermedia.h"

#include "contentblock.h"
#include "qtbridge.h"
#include "qtclock.h"
#include "fonts.h"
#include "renderhost.h"
#include "scheduler.h"
#include "showrun.h"
#include "common/textsjson.h"
#include "writeall.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace amor {

namespace {

using namespace amor::show;

int Fail(const QString &why)
{
    std::fprintf(stderr, "%s\n", qPrintable(why));
    return 2;
}

// Remembers when the show starts its music; plays nothing.
class MusicClock : public MusicPlayer {
public:
    explicit MusicClock(Scheduler &s) : scheduler_(s) {}
    void play(const QString &) override
    {
        if (startedAt < 0)
            startedAt = scheduler_.nowMs();
    }
    void stop() override {}
    qint64 startedAt = -1;

private:
    Scheduler &scheduler_;
};

} // namespace

int RunVideoRenderCommand(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A closed pipe (the encoder gave up) shows as a failed write, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    QGuiApplication app(argc, argv);
    RegisterEmbeddedFonts();

    QCommandLineParser cli;
    // The folder the show may write in (its music): the exporting process made
    // it and removes it, however this process ends.
    const QCommandLineOption runDir("run-dir", "", "DIR");
    const QCommandLineOption texts("texts", "", "FILE");
    const QCommandLineOption size("size", "", "WxH");
    const QCommandLineOption fps("fps", "", "N", "30");
    const QCommandLineOption date("date", "", "YYYY-MM-DD");
    const QCommandLineOption seed("seed", "", "N", "1");
    const QCommandLineOption frames("frames", "", "N");
    const QCommandLineOption measure("measure", "");
    const QCommandLineOption picture("picture", "", "FILE");
    cli.addOptions({runDir, texts, size, fps, date, seed, frames, measure, picture});
    if (!cli.parse(app.arguments().mid(1)))
        return Fail(cli.errorText());

    QFile f(cli.value(texts));
    if (!f.open(QIODevice::ReadOnly))
        return Fail("cannot read " + f.fileName());
    ShowTexts t;
    QString error;
    if (!ParseTextsJson(f.read(1 << 20), &t, &error))
        return Fail(error);
    if (!QFileInfo(cli.value(runDir)).isDir())
        return Fail("no folder " + cli.value(runDir));
    QSize screen;
    if (!ParseVideoSize(cli.value(size), &screen) || screen.isEmpty())
        return Fail("bad size " + cli.value(size));

    ShowConfig config;
    config.texts = FieldsByName(ParseContentBlock(BuildContentBlock(t)));
    QDate today = QDate::fromString(cli.value(date), Qt::ISODate);
    if (!today.isValid())
        today = QDate::currentDate();
    config.today = FromQt(today);
    config.seed = cli.value(seed).toUInt();
    config.embeddedMusic = EmbeddedMusic();

    auto clock = MakeVirtualScheduler();
    clock->setPumpEvents(false);
    SetCurrentScheduler(clock.get());
    // No desktop of the recipient's to show: in the first seconds the petals fall
    // over the backdrop instead.
    RenderHost host(cli.value(runDir), screen);
    // The sender's own backdrop, carried as in the show they send.
    if (cli.isSet(picture)) {
        const auto own = PrepareOwnPicture(cli.value(picture));
        if (!own)
            return Fail(own.error().en);
        config.ownPicture = own->bytes;
    }
    host.showBackdropAsDesktop(
        !config.ownPicture.empty() && host.addPicture(kCarriedPictureId, config.ownPicture) ? kCarriedPictureId
                                                                                              : media::kBackdrop);
    auto musicClock = std::make_unique<MusicClock>(*clock);
    MusicClock &music = *musicClock;
    host.setMusicPlayer(std::move(musicClock));
    ShowRun run(std::move(config), host, *clock, nullptr);

    if (cli.isSet(measure)) {
        run.run();
        std::printf("duration %lld music %lld\n", static_cast<long long>(clock->nowMs()),
                    static_cast<long long>(music.startedAt));
        return 0;
    }

    const int total = cli.value(frames).toInt();
    FrameComposer composer(run, host);
    Yuv420Frame yuv;
    int written = 0;
    auto emitFrame = [&] {
        if (!WriteAll(STDOUT_FILENO, yuv.bytes())) {
            std::fprintf(stderr, "the video encoder stopped reading\n");
            std::fflush(stderr);
            ::_exit(3);
        }
        ++written;
        if (written % 10 == 0 || written == total) {
            std::fprintf(stderr, "frame %d\n", written);
            std::fflush(stderr);
        }
        if (written == total)
            ::_exit(0); // every frame is out; the rest of the show is not needed
    };
    VideoFrameClock frameClock(*clock, cli.value(fps).toInt(), [&](int, qint64) {
        const QRegion changed = composer.update();
        yuv.update(composer.frame(), changed);
        emitFrame();
        return true;
    });
    if (total > 0)
        run.run();
    // The show ended a little before the last frame's time: the last picture holds.
    while (written < total && !yuv.bytes().isEmpty())
        emitFrame();
    return written == total ? 0 : Fail("the show ended before its frames were made");
}

} // namespace amor
