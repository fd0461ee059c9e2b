// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview.h"

#include "common/textsjson.h"

#include <QCoreApplication>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace amor {

namespace {

constexpr const char *kMomentNames[kPreviewMoments] = {"confession", "afterFlowers", "heart", "closing"};

// A renderer ends with the generator.
void PrepareChild() { ::prctl(PR_SET_PDEATHSIG, SIGKILL); }

// The renderer's arguments for a request (all but what it reads on its input).
QStringList RendererArguments(const PreviewRequest &request, const QString &runDir)
{
    QStringList args{QString::fromLatin1(kPreviewRenderCommand),
                     QStringLiteral("--run-dir"), runDir,
                     QStringLiteral("--size"),
                     QStringLiteral("%1x%2").arg(request.size.width()).arg(request.size.height()),
                     QStringLiteral("--seed"), QString::number(request.seed)};
    if (request.date.isValid())
        args << QStringLiteral("--date") << request.date.toString(Qt::ISODate);
    if (!request.picture.isEmpty())
        args << QStringLiteral("--picture") << request.picture;
    return args;
}

QString RendererProgram(const PreviewRequest &request)
{
    return request.program.isEmpty() ? QCoreApplication::applicationFilePath() : request.program;
}

// What a renderer started for `request` can serve: the same program, screen,
// date, seed and own picture.
QString SpareKey(const PreviewRequest &request)
{
    return RendererProgram(request) + QChar(0) + RendererArguments(request, QString()).join(QChar(0));
}

// Starts the renderer in a fresh private folder; it waits for its input.
QProcess *LaunchRenderer(QObject *owner, const PreviewRequest &request, const QStringList &more,
                         std::unique_ptr<ScratchFolder> &runDir)
{
    runDir = std::make_unique<ScratchFolder>();
    auto *process = new QProcess(owner);
    process->setChildProcessModifier(PrepareChild);
    process->start(RendererProgram(request), RendererArguments(request, runDir->path()) + more);
    return process;
}

// What a still render reads: the moments wanted, then the texts.
QByteArray StillInput(const PreviewRequest &request)
{
    QByteArray names;
    for (int i = 0; i < kPreviewMoments; ++i)
        if (request.wanted & MomentBit(PreviewMoment(i)))
            names += (names.isEmpty() ? "" : ",") + MomentName(PreviewMoment(i)).toLatin1();
    return "moments " + names + '\n' + TextsToJson(request.texts);
}

void Feed(QProcess *process, const QByteArray &input)
{
    process->write(input);
    process->closeWriteChannel();
}

// Ends a renderer at once; its folder goes with it.
void EndRenderer(QPointer<QProcess> &process, std::unique_ptr<ScratchFolder> &runDir)
{
    if (process) {
        QProcess *p = process;
        process = nullptr;
        p->disconnect();
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(2000);
        }
        p->deleteLater();
    }
    runDir.reset();
}

// Takes one "<kind> [name] <w> <h>\n<pixels>" record off the front of buffer.
// Returns false while it is not complete yet; bad is set for garbage.
bool TakePicture(QByteArray &buffer, QList<QByteArray> *header, QImage *image, bool *bad)
{
    const qsizetype eol = buffer.indexOf('\n');
    if (eol < 0) {
        *bad = buffer.size() > 256;
        return false;
    }
    *header = buffer.left(eol).split(' ');
    bool okW = false, okH = false;
    const int w = header->size() >= 3 ? header->at(header->size() - 2).toInt(&okW) : 0;
    const int h = header->size() >= 3 ? header->last().toInt(&okH) : 0;
    if (!okW || !okH || w <= 0 || h <= 0 || w > 16384 || h > 16384) {
        *bad = true;
        return false;
    }
    const qsizetype bytes = qsizetype(w) * h * 4;
    if (buffer.size() < eol + 1 + bytes)
        return false;
    QImage img(w, h, QImage::Format_RGB32);
    std::memcpy(img.bits(), buffer.constData() + eol + 1, size_t(bytes));
    *image = std::move(img);
    buffer.remove(0, eol + 1 + bytes);
    return true;
}

} // namespace

QString MomentName(PreviewMoment moment)
{
    return QString::fromLatin1(kMomentNames[int(moment)]);
}

std::optional<PreviewMoment> MomentFromName(const QString &name)
{
    for (int i = 0; i < kPreviewMoments; ++i)
        if (name == QLatin1String(kMomentNames[i]))
            return PreviewMoment(i);
    return std::nullopt;
}

QString CheckPreviewSize(QSize size)
{
    // The show refuses screens narrower than 1024 pixels; the upper bound keeps a
    // picture's memory in reason.
    if (size.width() < 1024 || size.height() < 576 || size.width() > 7680 || size.height() > 4320)
        return QStringLiteral("the screen size must be from 1024x576 to 7680x4320");
    return QString();
}

PreviewRenderer::PreviewRenderer(QObject *parent) : QObject(parent) {}

PreviewRenderer::~PreviewRenderer()
{
    EndRenderer(process_, runDir_);
    endSpare();
}

void PreviewRenderer::start(const PreviewRequest &request)
{
    EndRenderer(process_, runDir_); // stale
    buffer_.clear();
    errors_.clear();
    received_ = 0;
    wanted_ = request.wanted & kAllPreviewMoments;
    if (spare_ && spare_->state() != QProcess::NotRunning && spareFor_ == SpareKey(request)) {
        // The spare was made for this screen: it only needs the texts.
        spare_->disconnect(this);
        process_ = spare_;
        runDir_ = std::move(spareDir_);
        spare_ = nullptr;
    } else {
        endSpare();
        process_ = LaunchRenderer(this, request, {}, runDir_);
    }
    connect(process_, &QProcess::readyReadStandardOutput, this, &PreviewRenderer::readOutput);
    connect(process_, &QProcess::readyReadStandardError, this, [this] {
        errors_.append(process_->readAllStandardError());
        if (errors_.size() > 8192)
            errors_.remove(0, errors_.size() - 8192);
    });
    connect(process_, &QProcess::finished, this, &PreviewRenderer::ended);
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            EndRenderer(process_, runDir_);
            emit finished(false, QStringLiteral("cannot start the renderer"));
        }
    });
    if (process_->state() == QProcess::NotRunning && process_->error() == QProcess::FailedToStart) {
        // Failed before the connections were made (a spare is never used then).
        EndRenderer(process_, runDir_);
        emit finished(false, QStringLiteral("cannot start the renderer"));
        return;
    }
    Feed(process_, StillInput(request));
    // The next spare is started once this render is over, so that the two do not
    // share the processor while the sender waits.
    last_ = request;
}

void PreviewRenderer::setKeepSpare(bool keep)
{
    keepSpare_ = keep;
    if (!keep)
        endSpare();
}

void PreviewRenderer::startSpare(const PreviewRequest &request)
{
    endSpare();
    spareFor_ = SpareKey(request);
    // Its output waits in the pipes until it is used; a spare that ended while
    // waiting (it should not) is not used.
    spare_ = LaunchRenderer(this, request, {}, spareDir_);
}

void PreviewRenderer::endSpare() { EndRenderer(spare_, spareDir_); }

void PreviewRenderer::cancel()
{
    const bool wasRunning = process_ != nullptr;
    EndRenderer(process_, runDir_);
    if (wasRunning && keepSpare_ && !spare_)
        startSpare(last_);
}

void PreviewRenderer::readOutput()
{
    if (!process_)
        return;
    buffer_.append(process_->readAllStandardOutput());
    QList<QByteArray> header;
    QImage image;
    bool bad = false;
    while (TakePicture(buffer_, &header, &image, &bad)) {
        const auto moment = header.size() == 4 && header[0] == "still"
                                ? MomentFromName(QString::fromLatin1(header[1]))
                                : std::nullopt;
        // Only wanted moments, each once, in the show's order.
        if (!moment || !(wanted_ & MomentBit(*moment)) || received_ >= MomentBit(*moment)) {
            bad = true;
            break;
        }
        received_ |= MomentBit(*moment);
        emit still(*moment, image);
        if (!process_) // cancelled from a slot
            return;
    }
    if (bad) {
        EndRenderer(process_, runDir_);
        emit finished(false, QStringLiteral("the renderer wrote something unreadable"));
    }
}

void PreviewRenderer::ended()
{
    if (!process_)
        return;
    readOutput();
    if (!process_)
        return;
    const bool ok = process_->exitStatus() == QProcess::NormalExit && process_->exitCode() == 0
                    && received_ == wanted_;
    const QString why = QString::fromLocal8Bit(errors_).trimmed().split(QLatin1Char('\n')).last();
    EndRenderer(process_, runDir_);
    if (keepSpare_ && !spare_)
        startSpare(last_);
    emit finished(ok, ok ? QString() : (why.isEmpty() ? QStringLiteral("the renderer failed") : why));
}

PreviewPlayer::PreviewPlayer(QObject *parent) : QObject(parent) {}

PreviewPlayer::~PreviewPlayer()
{
    if (process_)
        EndRenderer(process_, runDir_);
}

void PreviewPlayer::start(const PreviewRequest &request, QSize fit)
{
    stop();
    buffer_.clear();
    process_ = LaunchRenderer(this, request,
                              {QStringLiteral("--play"), QStringLiteral("--fit"),
                               QStringLiteral("%1x%2").arg(fit.width()).arg(fit.height())},
                              runDir_);
    Feed(process_, TextsToJson(request.texts));
    process_->setStandardErrorFile(QProcess::nullDevice());
    connect(process_, &QProcess::readyReadStandardOutput, this, &PreviewPlayer::readOutput);
    connect(process_, &QProcess::finished, this, [this] {
        readOutput();
        stop();
    });
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            stop();
    });
}

void PreviewPlayer::stop()
{
    if (!process_)
        return;
    EndRenderer(process_, runDir_);
    emit finished();
}

void PreviewPlayer::readOutput()
{
    if (!process_)
        return;
    buffer_.append(process_->readAllStandardOutput());
    QList<QByteArray> header;
    QImage image, newest;
    bool bad = false;
    while (TakePicture(buffer_, &header, &image, &bad))
        newest = image; // only the newest frame is worth showing
    if (bad) {
        stop();
        return;
    }
    if (!newest.isNull())
        emit frame(newest);
}

} // namespace amor
