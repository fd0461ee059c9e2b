// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux show with the sender's own picture and song carried inside it, run as
// the recipient runs it: a real window on Xvfb, photographed once the backdrop is
// up and compared with amor-render's frame of the same program; the launcher steps
// over the carried area and hands it on; a picture.jpg beside the program wins;
// with the area cut or flipped the launcher still starts the show, which plays its
// built-in music.
#include "launcher_fixture.h"

#include "picturediff.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>

namespace {

using amor::test::kBin;
using amor::test::ReadAll;
using amor::test::WaitFor;
using amor::test::Difference;
const QString kShots = QStringLiteral(AMOR_BIN_DIR "/../test-shots");

// Four coloured quarters and a white ring: nothing like the built-in backdrop.
QImage Pattern(QSize size, QColor a, QColor b)
{
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(0, 0, size.width() / 2, size.height() / 2, a);
    p.fillRect(size.width() / 2, 0, size.width() / 2, size.height() / 2, b);
    p.fillRect(0, size.height() / 2, size.width() / 2, size.height() / 2, b);
    p.fillRect(size.width() / 2, size.height() / 2, size.width() / 2, size.height() / 2, a);
    p.setPen(QPen(Qt::white, size.height() / 20));
    p.drawEllipse(QRect(QPoint(), size).adjusted(size.width() / 4, size.height() / 4, -size.width() / 4, -size.height() / 4));
    return img;
}

class OwnMediaLaunch : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty())
            GTEST_SKIP() << "Xvfb or ImageMagick's import is not installed";
        xvfb_.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        ASSERT_TRUE(xvfb_.waitForStarted());
        ASSERT_TRUE(WaitFor([&] { return xvfb_.canReadLine() || xvfb_.waitForReadyRead(50); }, 10000));
        display_ = QStringLiteral(":") + QString::fromLatin1(xvfb_.readLine().trimmed());
        QDir().mkpath(kShots);
    }
    void TearDown() override
    {
        if (show_.state() != QProcess::NotRunning) {
            show_.kill();
            show_.waitForFinished();
        }
        xvfb_.kill();
        xvfb_.waitForFinished();
    }

    QProcessEnvironment Env() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home_.path());
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home_.filePath("cache"));
        env.insert(QStringLiteral("DISPLAY"), display_);
        return env;
    }

    // Starts the program, waits until its music file holds `song` (the backdrop is
    // up by then), photographs the screen a moment later and stops the show.
    QImage Photograph(const QString &program, const QByteArray &song, const QString &name)
    {
        QProcessEnvironment env = Env();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        show_.setProcessEnvironment(env);
        show_.setWorkingDirectory(home_.path());
        show_.start(program, {});
        const QString amor = QFileInfo(program).absolutePath() + QStringLiteral("/amor");
        const bool playing = WaitFor([&] { return ReadAll(amor) == song; }, 90000);
        EXPECT_TRUE(playing) << "the show's music file never held the carried song";
        QThread::msleep(1500);
        const QString shot = kShots + QLatin1Char('/') + name + QStringLiteral(".png");
        QProcess import;
        import.setProcessEnvironment(env);
        import.start(QStringLiteral("import"), {"-display", display_, "-window", "root", shot});
        import.waitForFinished(30000);
        show_.kill();
        show_.waitForFinished();
        return QImage(shot);
    }

    QProcess xvfb_, show_;
    QString display_;
    QTemporaryDir home_;
};

} // namespace

TEST_F(OwnMediaLaunch, TheRealWindowShowsTheCarriedPictureAsAmorRenderDoesAndABesideFileWins)
{
    const QString run = home_.filePath("send");
    QDir().mkpath(run);
    const QImage picture = Pattern(QSize(1600, 900), QColor(40, 90, 220), QColor(250, 200, 30));
    ASSERT_TRUE(picture.save(home_.filePath("photo.png")));
    const QByteArray song = ReadAll(QStringLiteral(AMOR_SOURCE_DIR "/media/assets/show/music.mp3")).left(400000);
    QFile songFile(home_.filePath("song.mp3"));
    ASSERT_TRUE(songFile.open(QIODevice::WriteOnly));
    songFile.write(song);
    songFile.close();

    QProcess gen;
    QProcessEnvironment env = Env();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    gen.setProcessEnvironment(env);
    gen.start(kBin + "/amorbox", {"generate", "--out", run, "--target", "linux", "--picture", home_.filePath("photo.png"),
                                  "--music", songFile.fileName()});
    ASSERT_TRUE(gen.waitForFinished(60000));
    ASSERT_EQ(gen.exitCode(), 0) << gen.readAllStandardError().constData();
    const QString program = run + "/amor.exe";

    // The frames amor-render draws of the same program, and when its music starts.
    const QString frames = home_.filePath("frames");
    QDir().mkpath(frames);
    QProcess render;
    render.setProcessEnvironment(env);
    render.start(kBin + "/amor-render", {"--show", program, "--screen", "1024x768", "--frames", frames, "--fps", "1",
                                         "--trace", home_.filePath("t.jsonl"), "--run-dir", home_.filePath("cache")});
    QDir().mkpath(home_.filePath("cache"));
    ASSERT_TRUE(render.waitForFinished(300000));
    ASSERT_EQ(render.exitCode(), 0) << render.readAllStandardError().constData();
    qint64 musicAt = -1;
    for (const QByteArray &line : ReadAll(home_.filePath("t.jsonl")).split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.value("ev") == "music" && o.value("action") == "play") {
            musicAt = o.value("t").toInteger();
            EXPECT_EQ(o.value("source").toString(), "carried");
        }
    }
    ASSERT_GT(musicAt, 0);
    const qint64 frameMs = (musicAt + 1500 + 999) / 1000 * 1000;
    const QImage rendered(frames + QStringLiteral("/t%1.png").arg(frameMs, 7, 10, QLatin1Char('0')));
    ASSERT_FALSE(rendered.isNull());
    const QImage builtIn(frames + QStringLiteral("/t%1.png").arg(5000, 7, 10, QLatin1Char('0'))); // petals over the backdrop

    const QImage shot = Photograph(program, song, "ownmedia-carried");
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), QSize(1024, 768));
    const double same = Difference(shot, rendered);
    const double other = Difference(shot, Pattern(QSize(1024, 768), QColor(250, 200, 30), QColor(40, 90, 220)));
    EXPECT_LT(same, 12.0) << "the screen differs from amor-render's frame";
    EXPECT_GT(other, 60.0);
    EXPECT_LT(Difference(rendered, picture), 12.0);

    // picture.jpg beside the program wins over the carried picture.
    QFile::remove(run + "/amor");
    const QImage beside = Pattern(QSize(1280, 720), QColor(20, 170, 70), QColor(230, 60, 160));
    ASSERT_TRUE(beside.save(run + "/picture.jpg", "JPG", 95));
    const QImage shot2 = Photograph(program, song, "ownmedia-beside");
    ASSERT_FALSE(shot2.isNull());
    EXPECT_LT(Difference(shot2, beside), 12.0);
    EXPECT_GT(Difference(shot2, picture), 60.0);
    (void)builtIn;

    // A carried area cut in the middle or with a flipped byte: the launcher still
    // finds its bundle, and the show plays its built-in music (the area counts as
    // none).
    const QByteArray whole = ReadAll(program);
    const QByteArray builtInMusic = ReadAll(QStringLiteral(AMOR_SOURCE_DIR "/media/assets/show/music.mp3"));
    QByteArray flipped = whole;
    flipped[whole.size() - 300000] = char(flipped[whole.size() - 300000] ^ 0x08);
    const struct {
        const char *name;
        QByteArray bytes;
    } damaged[] = {{"cut", whole.left(whole.size() - song.size() / 2)}, {"flipped", flipped}};
    for (const auto &d : damaged) {
        SCOPED_TRACE(d.name);
        const QString folder = home_.filePath(QString::fromLatin1(d.name));
        QDir().mkpath(folder);
        QFile f(folder + "/amor.exe");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(d.bytes);
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        QProcessEnvironment e = Env();
        e.remove(QStringLiteral("QT_QPA_PLATFORM"));
        show_.setProcessEnvironment(e);
        show_.start(f.fileName(), {});
        EXPECT_TRUE(WaitFor([&] { return ReadAll(folder + "/amor") == builtInMusic; }, 90000))
            << "the show did not play its built-in music: " << show_.readAllStandardError().constData();
        show_.kill();
        show_.waitForFinished();
    }
}
