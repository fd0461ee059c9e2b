// SPDX-License-Identifier: GPL-3.0-or-later
// The preview's renderer, run as a hidden command in a process of its own. It
// sets up its screen first and then waits for its input (so that the generator
// can start one ahead of need): for stills a line "moments <name>,<name>..."
// naming the stills wanted, then the texts as JSON; for playing only the texts.
// It plays the show with the real engine in the folder it is given and writes
// raw pictures to standard output:
//
//   still <moment> <width> <height>\n  then width * height * 4 bytes (RGB32)
//   frame <width> <height>\n           the same, while playing in real time
//
// Stills run in virtual time. The four moments are found from the show's own
// trace as it runs: a moment starts when its text's first object appears and
// ends when that object (or the scroller's lines) goes; its still is the screen a
// quarter of a second after the last change of the show window inside it, so
// fades and slides are over. Once the last moment asked for is out, the process
// ends without playing the rest of the show. Moments not wanted are followed
// but never drawn.
//
// While a still render waits for its input it warms up: it plays the show once
// with the default texts in a folder of its own and draws a frame now and then,
// so that the pictures are decoded and the glyphs drawn once before the texts
// come. That run is cut short the moment the input arrives.
#include "preview.h"

#include "ownmedia.h"
#include "sendermedia.h"

#include "contentblock.h"
#include "qtbridge.h"
#include "qtclock.h"
#include "fonts.h"
#include "renderhost.h"
#include "scheduler.h"
#include "showtexts.h"
#include "showrun.h"
#include "templatenames.h"
#include "common/textsjson.h"
#include "trace.h"
#include "writeall.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QScopeGuard>

#include <csignal>
#include <cstdio>

#include <poll.h>
#include <unistd.h>

namespace amor {

namespace {

using namespace amor::show;

int Fail(const QString &why)
{
    std::fprintf(stderr, "%s\n", qPrintable(why));
    return 2;
}

void WritePicture(const QByteArray &header, const QImage &image)
{
    const QImage rgb = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    const QByteArray line = header + ' ' + QByteArray::number(rgb.width()) + ' ' + QByteArray::number(rgb.height())
                            + '\n';
    if (!WriteAll(STDOUT_FILENO, line)
        || !WriteAll(STDOUT_FILENO, QByteArrayView(reinterpret_cast<const char *>(rgb.constBits()), rgb.sizeInBytes())))
        ::_exit(3); // the generator stopped reading: nothing left to do
}

constexpr int kSettleMs = 250;

// Follows the trace of a run in virtual time and takes each moment's still.
class MomentWatcher {
public:
    MomentWatcher(Scheduler &clock, const Trace &trace, const ShowRun &run, RenderHost &host,
                  PreviewMoments wanted)
        : clock_(clock), trace_(trace), composer_(run, host), wanted_(wanted)
    {
        for (int i = 0; i < kPreviewMoments; ++i)
            if (wanted & MomentBit(PreviewMoment(i)))
                until_ = PreviewMoment(i);
        poll_ = clock_.startTimer(10, true, [this] { poll(); });
    }
    ~MomentWatcher()
    {
        clock_.stopTimer(poll_);
        if (capture_)
            clock_.stopTimer(capture_);
    }

private:
    void poll()
    {
        const std::vector<TraceEvent> &events = trace_.events();
        while (seen_ < qsizetype(events.size()))
            event(events[size_t(seen_++)]);
    }

    void event(const TraceEvent &e)
    {
        const TraceValue *box = e.find("box");
        if (!box || box->toString() != "show")
            return;
        const std::string tpl = e.str("tpl");
        const int id = int(e.num("id"));
        const bool create = e.ev == "create";
        const bool destroy = e.ev == "destroy";
        const bool destroyAll = e.ev == "destroy_all";
        if (create && tpl == tpl::kHeartDot)
            heartDrawn_ = true;

        bool start = false, end = false;
        switch (moment_) {
        case PreviewMoment::Confession:
            // The scroller's measuring line comes first, even without any lines.
            start = create && tpl == tpl::kConfession;
            end = (started_ && destroyAll) || (create && tpl == tpl::kMorningGlory);
            break;
        case PreviewMoment::AfterFlowers:
            start = create && tpl == tpl::kAfterFlowers;
            end = (started_ && destroy && ids_.contains(id)) || (create && tpl == tpl::kHeartOfRoses);
            break;
        case PreviewMoment::Heart:
            start = create && tpl == tpl::kHeartWords;
            // Without words the heart stands whole until the screen is cleared.
            end = (started_ && destroy && ids_.contains(id)) || (!started_ && heartDrawn_ && destroyAll);
            break;
        case PreviewMoment::Closing:
            start = create && tpl == tpl::kClosing;
            end = (started_ && destroy && ids_.contains(id)) || (create && tpl == tpl::kAmorPicture);
            break;
        }
        if (end) {
            finishMoment();
            return;
        }
        if (start) {
            if (!started_)
                latest_ = QImage();
            started_ = true;
            ids_ << id;
        }
        if (!(wanted_ & MomentBit(moment_)))
            return; // followed, not drawn
        // Every change re-arms the still: it is taken once the screen has settled.
        if (capture_)
            clock_.stopTimer(capture_);
        const qint64 due = qint64(e.t) + kSettleMs;
        capture_ = clock_.startTimer(int(qMax<qint64>(0, due - clock_.nowMs())), false, [this] {
            capture_ = 0;
            const PreviewMoment before = moment_;
            poll(); // a moment that ended meanwhile keeps its settled still
            if (moment_ == before && !done_)
                latest_ = take();
        });
    }

    QImage take()
    {
        latest_ = QImage(); // the composer then paints its picture in place, not a copy
        composer_.update();
        return composer_.frame();
    }

    void finishMoment()
    {
        if (capture_) {
            clock_.stopTimer(capture_);
            capture_ = 0;
        }
        if (wanted_ & MomentBit(moment_)) {
            if (latest_.isNull())
                latest_ = take();
            WritePicture("still " + MomentName(moment_).toLatin1(), latest_);
        }
        latest_ = QImage();
        started_ = false;
        ids_.clear();
        if (moment_ == until_) {
            done_ = true;
            std::fflush(stdout);
            ::_exit(0); // the rest of the show is not needed
        }
        moment_ = PreviewMoment(int(moment_) + 1);
    }

    Scheduler &clock_;
    const Trace &trace_;
    FrameComposer composer_;
    PreviewMoments wanted_;
    PreviewMoment until_ = PreviewMoment::Confession;
    PreviewMoment moment_ = PreviewMoment::Confession;
    qsizetype seen_ = 0;
    int poll_ = 0;
    int capture_ = 0;
    bool started_ = false;
    bool heartDrawn_ = false;
    bool done_ = false;
    QList<int> ids_;
    QImage latest_;
};

// Thrown from inside the warm-up run to leave it when the input has come.
struct InputArrived {};

bool InputWaiting()
{
    pollfd in{STDIN_FILENO, POLLIN, 0};
    return ::poll(&in, 1, 0) > 0; // data, or the other end closed
}

// The warm-up run writes into a folder of its own inside the run folder, which
// the generator removes however this process ends (it may be ended mid-way).
void WarmUp(QSize screen, const Date &today, const QString &runDir)
{
    if (InputWaiting())
        return;
    const QString warmDir = QDir(runDir).filePath(QStringLiteral("warm-up"));
    if (!QDir().mkpath(warmDir))
        return;
    const auto removeDir = qScopeGuard([&] { QDir(warmDir).removeRecursively(); });
    RenderHost host(warmDir, screen);
    host.showBackdropAsDesktop();
    ShowConfig config;
    config.texts = FieldsByName(ParseContentBlock(BuildContentBlock(DefaultTexts())));
    config.today = today;
    config.seed = 1;
    auto clock = MakeVirtualScheduler();
    clock->setPumpEvents(false);
    SetCurrentScheduler(clock.get());
    try {
        ShowRun run(std::move(config), host, *clock, nullptr);
        FrameComposer composer(run, host);
        clock->startTimer(50, true, [] {
            if (InputWaiting())
                throw InputArrived{};
        });
        clock->startTimer(10000, true, [&composer] { composer.update(); });
        run.run();
    } catch (const InputArrived &) {
    }
    SetCurrentScheduler(nullptr);
}

// The "moments ..." line of a still render's input.
PreviewMoments ParseMoments(const QByteArray &line)
{
    if (!line.startsWith("moments "))
        return 0;
    PreviewMoments wanted = 0;
    for (const QByteArray &name : line.mid(8).trimmed().split(',')) {
        const auto moment = MomentFromName(QString::fromLatin1(name));
        if (!moment)
            return 0;
        wanted |= MomentBit(*moment);
    }
    return wanted;
}

QSize ParseSize(const QString &text)
{
    const QStringList wh = text.split(QLatin1Char('x'));
    bool okW = false, okH = false;
    const QSize size = wh.size() == 2 ? QSize(wh[0].toInt(&okW), wh[1].toInt(&okH)) : QSize();
    return okW && okH ? size : QSize();
}

} // namespace

int RunPreviewRenderCommand(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::signal(SIGPIPE, SIG_IGN);
    QGuiApplication app(argc, argv);
    RegisterEmbeddedFonts();

    QCommandLineParser cli;
    const QCommandLineOption runDir("run-dir", "", "DIR");
    const QCommandLineOption size("size", "", "WxH");
    const QCommandLineOption date("date", "", "YYYY-MM-DD");
    const QCommandLineOption seed("seed", "", "N", "1");
    const QCommandLineOption play("play", "");
    const QCommandLineOption fit("fit", "", "WxH");
    const QCommandLineOption picture("picture", "", "FILE");
    cli.addOptions({runDir, size, date, seed, play, fit, picture});
    if (!cli.parse(app.arguments().mid(1)))
        return Fail(cli.errorText());
    const QSize screen = ParseSize(cli.value(size));
    if (const QString problem = CheckPreviewSize(screen); !problem.isEmpty())
        return Fail(problem);
    if (!QFileInfo(cli.value(runDir)).isDir())
        return Fail("no folder " + cli.value(runDir));
    QDate today = QDate::fromString(cli.value(date), Qt::ISODate);
    if (!today.isValid())
        today = QDate::currentDate();

    // No desktop of the recipient's to show: in the first seconds the petals fall
    // over the backdrop instead. Set up before the input comes.
    RenderHost host(cli.value(runDir), screen);
    // The sender's own backdrop, carried as in the show they send.
    std::string ownPicture;
    if (cli.isSet(picture)) {
        const auto own = PrepareOwnPicture(cli.value(picture));
        if (!own)
            return Fail(own.error().en);
        ownPicture = own->bytes;
    }
    host.showBackdropAsDesktop(!ownPicture.empty() && host.addPicture(kCarriedPictureId, ownPicture)
                                   ? kCarriedPictureId
                                   : media::kBackdrop);
    if (!cli.isSet(play))
        WarmUp(screen, FromQt(today), cli.value(runDir));

    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return Fail("cannot read the texts");
    PreviewMoments wanted = 0;
    if (!cli.isSet(play)) {
        wanted = ParseMoments(in.readLine(256));
        if (!wanted)
            return Fail("no moments asked for");
    }
    ShowTexts texts;
    QString error;
    if (!ParseTextsJson(in.read(1 << 20), &texts, &error))
        return Fail(error);
    if (!BlockFits(texts))
        return Fail("the texts do not fit the show");

    ShowConfig config;
    config.texts = FieldsByName(ParseContentBlock(BuildContentBlock(texts)));
    config.today = FromQt(today);
    config.seed = cli.value(seed).toUInt();
    config.embeddedMusic = EmbeddedMusic();
    config.ownPicture = ownPicture;

    if (cli.isSet(play)) {
        // Real time, as the show itself runs; frames scaled to the window.
        const QSize box = ParseSize(cli.value(fit)).boundedTo(screen).expandedTo(QSize(16, 9));
        const QSize frameSize = screen.scaled(box, Qt::KeepAspectRatio);
        auto clock = MakeRealScheduler();
        SetCurrentScheduler(clock.get());
        ShowRun run(std::move(config), host, *clock, nullptr);
        FrameComposer composer(run, host);
        const int timer = clock->startTimer(40, true, [&] {
            if (composer.update().isEmpty())
                return; // nothing changed since the last frame
            WritePicture("frame", composer.frame().scaled(frameSize, Qt::IgnoreAspectRatio,
                                                          Qt::SmoothTransformation));
        });
        run.run();
        clock->stopTimer(timer);
        SetCurrentScheduler(nullptr);
        return 0;
    }

    auto clock = MakeVirtualScheduler();
    clock->setPumpEvents(false);
    SetCurrentScheduler(clock.get());
    Trace trace;
    trace.setClock(clock.get());
    trace.setCapture(true);
    ShowRun run(std::move(config), host, *clock, &trace);
    MomentWatcher watcher(*clock, trace, run, host, wanted);
    run.run();
    SetCurrentScheduler(nullptr);
    return Fail(QStringLiteral("the show ended before the last moment asked for"));
}

} // namespace amor
