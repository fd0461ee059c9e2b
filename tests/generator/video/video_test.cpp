// SPDX-License-Identifier: GPL-3.0-or-later
// `amorbox video`: short exports checked with ffprobe (streams, codec, pixel
// format, size, rate, duration, music, moov before mdat), a frame compared with
// amor-render's frame of the same moment, the sender's own song, and what cancel,
// failures and kills leave behind.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>

#include <signal.h>
#include <sys/time.h>

// Lists of names read as such in failure messages.
void PrintTo(const QStringList &names, std::ostream *os) { *os << '{' << names.join(u", ").toStdString() << '}'; }

namespace {

const QString kAmorbox = QStringLiteral(AMOR_BIN_DIR "/amorbox");
const QString kTexts = QStringLiteral(AMOR_TEST_DATA_DIR "/texts.json");
// The show's common arguments: a small screen keeps the test quick.
const QStringList kShow = {"--texts", kTexts, "--size", "1024x576", "--date", "2026-12-12", "--seed", "4"};

struct Outcome {
    int code = -1;
    QString out, err;
};

Outcome Amorbox(const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(kAmorbox, args);
    p.waitForFinished(600000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

QByteArray Tool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(300000);
    return p.readAll();
}

QJsonObject Probe(const QString &file)
{
    return QJsonDocument::fromJson(Tool("ffprobe", {"-v", "error", "-show_streams", "-show_format", "-of",
                                                    "json", file}))
        .object();
}

QJsonObject StreamOf(const QJsonObject &probe, const QString &type)
{
    for (const QJsonValue &s : probe["streams"].toArray())
        if (s["codec_type"].toString() == type)
            return s.toObject();
    return {};
}

// The order of the file's top-level boxes ("ftyp", "moov", "mdat"...).
QStringList TopLevelBoxes(const QString &file)
{
    QFile f(file);
    QStringList boxes;
    if (!f.open(QIODevice::ReadOnly))
        return boxes;
    while (!f.atEnd()) {
        const QByteArray head = f.read(16);
        if (head.size() < 8)
            break;
        quint64 size = quint32(uchar(head[0])) << 24 | quint32(uchar(head[1])) << 16
                       | quint32(uchar(head[2])) << 8 | quint32(uchar(head[3]));
        if (size == 1 && head.size() == 16)
            for (int i = 8; i < 16; ++i)
                size = size << 8 | uchar(head[i]);
        boxes << QString::fromLatin1(head.mid(4, 4));
        if (size < 8 || !f.seek(f.pos() - head.size() + qint64(size)))
            break;
    }
    return boxes;
}

double Psnr(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB888), y = b.convertToFormat(QImage::Format_RGB888);
    if (x.size() != y.size() || x.isNull())
        return 0;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar *p = x.constScanLine(row), *q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 3; ++i)
            sum += double(p[i] - q[i]) * (p[i] - q[i]);
    }
    const double mse = sum / (double(x.width()) * x.height() * 3);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Mean loudness (dB) of the video's sound from `from` for `length` seconds.
double MeanVolume(const QString &file, double from, double length)
{
    const QString out = QString::fromUtf8(Tool("ffmpeg", {"-hide_banner", "-ss", QString::number(from), "-t",
                                                          QString::number(length), "-i", file, "-vn", "-af",
                                                          "volumedetect", "-f", "null", "-"}));
    const QRegularExpressionMatch m = QRegularExpression("mean_volume: (-?[0-9.]+) dB").match(out);
    return m.hasMatch() ? m.captured(1).toDouble() : -1000;
}

class VideoExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty() || QStandardPaths::findExecutable("ffprobe").isEmpty())
            GTEST_SKIP() << "ffmpeg is not installed";
        ASSERT_TRUE(dir.isValid());
    }
    QStringList entries() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
    QTemporaryDir dir;
};

TEST_F(VideoExport, ShortExportIsAPhoneReadyMp4ShowingTheShowsFrames)
{
    const QString video = dir.filePath("v.mp4");
    const Outcome r = Amorbox(QStringList{"video", "--out", video, "--stop-at-ms", "21000"} + kShow);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QFileInfo(video).absoluteFilePath());
    EXPECT_EQ(entries(), QStringList{"v.mp4"}); // nothing else left beside it

    const QJsonObject probe = Probe(video);
    const QJsonObject v = StreamOf(probe, "video"), a = StreamOf(probe, "audio");
    EXPECT_EQ(probe["streams"].toArray().size(), 2);
    EXPECT_EQ(v["codec_name"].toString(), "h264");
    EXPECT_EQ(v["profile"].toString(), "High");
    EXPECT_EQ(v["pix_fmt"].toString(), "yuv420p");
    EXPECT_EQ(v["width"].toInt(), 1024);
    EXPECT_EQ(v["height"].toInt(), 576);
    EXPECT_EQ(v["r_frame_rate"].toString(), "30/1");
    EXPECT_EQ(v["avg_frame_rate"].toString(), "30/1");
    EXPECT_LE(v["level"].toInt(), 41);
    EXPECT_EQ(v["nb_frames"].toString(), "630");
    EXPECT_EQ(a["codec_name"].toString(), "aac");
    EXPECT_EQ(a["channels"].toInt(), 2);
    EXPECT_NEAR(probe["format"].toObject()["duration"].toString().toDouble(), 21.0, 1.0 / 30);
    EXPECT_NEAR(a["duration"].toString().toDouble(), 21.0, 1.0 / 30);
    const QStringList boxes = TopLevelBoxes(video);
    ASSERT_TRUE(boxes.contains("moov") && boxes.contains("mdat")) << boxes.join(' ').toStdString();
    EXPECT_LT(boxes.indexOf("moov"), boxes.indexOf("mdat")) << "not ready to play while downloading";
    // The music starts with the backdrop, as in the show: silence before it.
    EXPECT_LT(MeanVolume(video, 2, 10), -80);
    EXPECT_GT(MeanVolume(video, 19, 1), -40);

    // The frame at 20 s against amor-render's frame of the same moment.
    Tool("ffmpeg", {"-v", "error", "-ss", "20", "-i", video, "-frames:v", "1", dir.filePath("video.png")});
    const QString frames = dir.filePath("frames");
    QProcess render;
    render.start(QStringLiteral(AMOR_BIN_DIR "/amor-render"),
                 QStringList{"--texts", kTexts, "--screen", "1024x576", "--date", "2026-12-12", "--seed", "4",
                             "--frames", frames, "--fps", "1"});
    ASSERT_TRUE(render.waitForFinished(600000));
    const QImage expected(QDir(frames).filePath("t0020000.png"));
    const QImage actual(dir.filePath("video.png"));
    ASSERT_FALSE(expected.isNull());
    EXPECT_GE(Psnr(actual, expected), 30.0);
}

TEST_F(VideoExport, OwnSongLoopsUnderTheVideoAndANonAudioFileIsRefused)
{
    // A two-second tone: by 22 s it has looped.
    const QString song = dir.filePath("song.wav");
    Tool("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=2", song});
    const QString video = dir.filePath("v.mp4");
    const Outcome r = Amorbox(QStringList{"video", "--out", video, "--music", song, "--stop-at-ms", "26000",
                                      "--size", "1024x576", "--fps", "10"} + kShow.mid(4));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonObject probe = Probe(video);
    EXPECT_EQ(StreamOf(probe, "video")["nb_frames"].toString(), "260");
    EXPECT_NEAR(StreamOf(probe, "audio")["duration"].toString().toDouble(), 26.0, 0.1);
    EXPECT_LT(MeanVolume(video, 2, 10), -80);
    EXPECT_GT(MeanVolume(video, 21, 1.5), -30);
    // The fade-out: the last moments are far quieter than the loop before them.
    EXPECT_LT(MeanVolume(video, 25.7, 0.3), MeanVolume(video, 21, 1.5) - 10);

    // Files that are no song, some of which ffmpeg takes for sound at first sight
    // (random bytes or zeros named .mp3): each is told as a song that cannot be
    // read, before any rendering, and no video is written.
    QFile::remove(video);
    const auto fill = [&](const QString &name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    QByteArray noise(3 << 20, '\0');
    quint32 x = 12345;
    for (char &c : noise) {
        x = x * 1664525u + 1013904223u;
        c = char(x >> 24);
    }
    const QString notSongs[] = {kTexts, fill("noise.mp3", noise), fill("zeros.mp3", QByteArray(20 << 20, '\0'))};
    for (const QString &song : notSongs) {
        const Outcome bad = Amorbox(QStringList{"video", "--out", video, "--music", song} + kShow);
        EXPECT_EQ(bad.code, 1);
        EXPECT_TRUE(bad.err.contains(QStringLiteral("the song %1 cannot be read").arg(QFileInfo(song).fileName())))
            << bad.err.toStdString();
        EXPECT_FALSE(bad.err.contains("filter graph")) << bad.err.toStdString();
        EXPECT_FALSE(QFile::exists(video));
    }
}

TEST_F(VideoExport, CancelAndFailuresLeaveNothingAndKeepTheOldVideo)
{
    const QString video = dir.filePath("amor.mp4");
    const auto writeOld = [&] {
        QFile old(video);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the video made last time");
    };
    const auto oldKept = [&] {
        QFile f(video);
        return f.open(QIODevice::ReadOnly) && f.readAll() == "the video made last time";
    };
    writeOld();

    // Interrupted while rendering and encoding (Ctrl-C, or the window's Cancel).
    QTemporaryDir tmp, runtime;
    QProcessEnvironment privateTmp = QProcessEnvironment::systemEnvironment();
    privateTmp.insert("TMPDIR", tmp.path());
    privateTmp.insert("XDG_RUNTIME_DIR", runtime.path()); // else Qt makes one in TMPDIR
    QProcess p;
    p.setProcessEnvironment(privateTmp);
    p.start(kAmorbox, QStringList{"video", "--out", video} + kShow);
    bool writing = false;
    for (int i = 0; i < 2400 && !writing; ++i) {
        QThread::msleep(50);
        for (const QFileInfo &f : QDir(dir.path()).entryInfoList(QDir::Files | QDir::Hidden))
            writing = writing || (f.fileName().endsWith(".part") && f.size() > 0);
    }
    ASSERT_TRUE(writing) << "no temporary video appeared";
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 130);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains("cancelled"));
    EXPECT_EQ(entries(), QStringList{"amor.mp4"});
    EXPECT_TRUE(oldKept());
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{});

    // Writing fails midway, as on a full disk (here a file size limit of 1.3 MB,
    // which the video outgrows).
    {
        QProcess limited;
        limited.start("sh", QStringList{"-c", "trap '' XFSZ; ulimit -f 2600; exec \"$0\" \"$@\"", kAmorbox, "video",
                                        "--out", video, "--stop-at-ms", "30000"}
                                + kShow + QStringList{"--size", "1280x720"});
        ASSERT_TRUE(limited.waitForFinished(600000));
        EXPECT_EQ(limited.exitCode(), 1);
        const QString err = QString::fromUtf8(limited.readAllStandardError());
        EXPECT_TRUE(err.contains("File too large") || err.contains("could not be written")) << err.toStdString();
        EXPECT_EQ(entries(), QStringList{"amor.mp4"});
        EXPECT_TRUE(oldKept());
    }

    // Failures before any work: each says why and leaves everything as it was.
    QProcessEnvironment noFfmpeg = QProcessEnvironment::systemEnvironment();
    noFfmpeg.insert("PATH", dir.filePath("nothing-here"));
    const struct {
        QStringList args;
        QProcessEnvironment env;
        const char *says;
    } cases[] = {
        {{"--out", video}, noFfmpeg, "ffmpeg is not installed"},
        {{"--out", video, "--size", "800x600"}, QProcessEnvironment::systemEnvironment(), "at least 1024"},
        {{"--out", video, "--size", "1025x577"}, QProcessEnvironment::systemEnvironment(), "even"},
        {{"--out", dir.filePath("no/such/folder/v.mp4")}, QProcessEnvironment::systemEnvironment(),
         "does not exist"},
        {{"--out", video, "--size", "big"}, QProcessEnvironment::systemEnvironment(), "--size needs"},
    };
    for (const auto &c : cases) {
        QStringList args = QStringList{"video"} + kShow + c.args;
        const Outcome r = Amorbox(args, c.env);
        EXPECT_EQ(r.code, 1) << c.says;
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        EXPECT_EQ(entries(), QStringList{"amor.mp4"}) << c.says;
        EXPECT_TRUE(oldKept()) << c.says;
    }
}

// An export killed outright (nothing of it can clean up) leaves its temporary
// video beside the target and its scratch folder; the next export into that
// folder removes both, and itself leaves nothing but the video.
TEST_F(VideoExport, WhatAKilledExportLeftIsRemovedByTheNextExport)
{
    QTemporaryDir tmp, runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", tmp.path());
    env.insert("XDG_RUNTIME_DIR", runtime.path()); // else Qt makes one in TMPDIR
    const auto scratch = [&] { return QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); };
    const QString video = dir.filePath("amor.mp4");

    QProcess p;
    p.setProcessEnvironment(env);
    p.start(kAmorbox, QStringList{"video", "--out", video} + kShow);
    QString part;
    for (int i = 0; i < 2400 && part.isEmpty(); ++i) {
        QThread::msleep(50);
        for (const QFileInfo &f : QDir(dir.path()).entryInfoList(QDir::Files | QDir::Hidden))
            if (f.fileName().endsWith(".part") && f.size() > 0)
                part = f.filePath();
    }
    ASSERT_FALSE(part.isEmpty()) << "no temporary video appeared";
    ::kill(pid_t(p.processId()), SIGKILL);
    ASSERT_TRUE(p.waitForFinished(60000));
    QThread::msleep(500); // the children end with it
    ASSERT_TRUE(QFile::exists(part));
    const QStringList left = scratch();
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(left[0].startsWith("Amorbox-")) << left[0].toStdString();
    // As if the kill was a while ago.
    const timeval past[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(part).constData(), past), 0);
    ASSERT_EQ(::utimes(QFile::encodeName(QDir(tmp.path()).filePath(left[0])).constData(), past), 0);

    const Outcome next = Amorbox(QStringList{"video", "--out", video, "--stop-at-ms", "1000", "--fps", "5"} + kShow,
                                 env);
    ASSERT_EQ(next.code, 0) << next.err.toStdString();
    EXPECT_EQ(entries(), QStringList{"amor.mp4"});
    EXPECT_EQ(scratch(), QStringList{});
}

} // namespace
