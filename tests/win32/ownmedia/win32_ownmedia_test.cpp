// SPDX-License-Identifier: GPL-3.0-or-later
// A generated Windows amor.exe that carries the sender's own picture and song,
// under Wine on a virtual screen: it reads them from its own file, shows the
// picture as its backdrop as amor-render.exe draws it, and its music file (the one
// MCI opens) holds the carried song; picture.jpg beside it wins; a flipped byte in
// the carried part brings the built-in picture and music back.
#include "winetest.h"

#include "picturediff.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <functional>

namespace {

using amor::test::Difference;

// Builds a Windows show that carries its own picture and a shortened song, then checks it under
// Wine in three stages. First, an amor-render.exe frame taken two seconds after the music starts
// must match the picture. Next, the show's start-up runs beside several kinds of picture files,
// and the backdrop source is read from each trace. Last, the show itself runs in three cases that
// share the out folder and must run in order. Pattern draws the two-colour picture with a white
// bar, so that Difference can tell it apart from the built-in backdrop.
QImage Pattern(QSize size, QColor a, QColor b)
{
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(0, 0, size.width() / 2, size.height(), a);
    p.fillRect(size.width() / 2, 0, size.width() / 2, size.height(), b);
    // The bar's width is a twentieth of the height: 50 pixels for the 1000-pixel picture.
    p.setPen(QPen(Qt::white, size.height() / 20));
    p.drawLine(0, size.height() / 2, size.width(), size.height() / 2);
    return img;
}

} // namespace

TEST(Win32OwnMedia, TheShowPlaysWhatItCarriesABesidePictureWinsADamagedPartIsIgnored)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("out");
    const QImage picture = Pattern(QSize(1600, 1000), QColor(30, 80, 210), QColor(250, 190, 20));
    ASSERT_TRUE(picture.save(dir.filePath("photo.png")));
    const QByteArray music = wine::ReadAll(QStringLiteral(AMOR_SOURCE_DIR "/media/assets/show/music.mp3"));
    // The first 350000 bytes of the built-in music, so the song differs from it, and a byte
    // comparison of the show's music file tells which one was used.
    const QByteArray song = music.left(350000);
    {
        QFile f(dir.filePath("song.mp3"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(song);
    }
    QProcess gen;
    // The generator gets 60 seconds; on a non-zero exit, its stderr is printed with the failure.
    gen.start(QStringLiteral(AMOR_BIN_DIR "/amorbox"),
              {"generate", "--out", dir.filePath("out"), "--target", "windows", "--picture", dir.filePath("photo.png"),
               "--music", dir.filePath("song.mp3")});
    ASSERT_TRUE(gen.waitForFinished(60000));
    ASSERT_EQ(gen.exitCode(), 0) << gen.readAllStandardError().constData();
    const QString exe = dir.filePath("out/amor.exe");
    const QString shotDir = QStringLiteral(AMOR_WINE_DIR);

    // amor-render.exe's frame of the same program, two seconds after its music starts
    // (paths relative to the folder it runs in: Wine takes them as they are).
    QDir(dir.path()).mkpath("frames");
    QDir(dir.path()).mkpath("scratch");
    const wine::Run render = wine::Exe(QStringLiteral(AMOR_BIN_DIR "/amor-render.exe"),
                                       {"--show", "out/amor.exe", "--screen", "1024x768", "--frames", "frames",
                                        "--fps", "1", "--run-dir", "scratch", "--trace", "t.jsonl"},
                                       dir.path(), 600000);
    ASSERT_EQ(render.code, 0) << render.err.constData();
    qint64 musicAt = -1;
    // The time is read from the text between "t": and the next comma. When several play events
    // appear, the last one counts, and each of them must name the carried source.
    for (const QByteArray &line : wine::ReadAll(dir.filePath("t.jsonl")).split('\n'))
        if (line.contains("\"ev\":\"music\"") && line.contains("\"play\"")) {
            const qsizetype t = line.indexOf("\"t\":");
            musicAt = line.mid(t + 4, line.indexOf(',', t) - t - 4).toLongLong();
            EXPECT_TRUE(line.contains("\"source\":\"carried\"")) << line.constData();
        }
    ASSERT_GT(musicAt, 0);
    // Rounds down to a whole second two seconds after the music starts. For example, music at 3450
    // ms gives 5450, then 5000, and the file t0005000.bmp (padded to seven digits).
    const qint64 frameMs = (musicAt + 2000) / 1000 * 1000;
    const QImage rendered(dir.filePath(QStringLiteral("frames/t%1.bmp").arg(frameMs, 7, 10, QLatin1Char('0'))));
    ASSERT_FALSE(rendered.isNull()) << frameMs << " " << render.out.constData() << " "
                                    << QDir(dir.filePath("frames")).entryList().mid(0, 30).join(' ').toStdString();
    // At most 12 levels per channel on average at 64 x 48, so the backdrop must be the sender's
    // picture.
    EXPECT_LT(Difference(rendered, picture), 12.0);

    // Files beside the program, as the Windows layer reads them (amor-render.exe
    // runs the show's start-up on it): only a plain picture.jpg or picture wins.
    {
        // Holds the bytes of photo.png, written under the names the cases use.
        const QByteArray jpeg = wine::ReadAll(dir.filePath("photo.png"));
        const struct {
            const char *name;
            std::function<void(const QString &)> make;
            const char *source;
        } beside[] = {
            {"picture.jpg", [&](const QString &d) { QFile f(d + "/picture.jpg"); f.open(QIODevice::WriteOnly); f.write(jpeg); }, "beside"},
            {"a link named picture.jpg", [&](const QString &d) { QFile::link(dir.filePath("photo.png"), d + "/picture.jpg"); }, "carried"},
            {"a folder named picture", [&](const QString &d) { QDir(d).mkdir("picture"); }, "carried"},
            {"a 0-byte picture.jpg", [&](const QString &d) { QFile f(d + "/picture.jpg"); f.open(QIODevice::WriteOnly); }, "carried"},
            {"a cut picture", [&](const QString &d) { QFile f(d + "/picture"); f.open(QIODevice::WriteOnly); f.write(jpeg.left(jpeg.size() / 2)); }, "carried"},
        };
        int i = 0;
        for (const auto &b : beside) {
            SCOPED_TRACE(b.name);
            // Each case gets its own folder, beside0 to beside4, used as the run folder, with its
            // own trace beside it.
            const QString sub = QStringLiteral("beside%1").arg(i++);
            QDir(dir.path()).mkpath(sub);
            b.make(dir.filePath(sub));
            const QStringList before = QDir(dir.filePath(sub)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
            const wine::Run r = wine::Exe(QStringLiteral(AMOR_BIN_DIR "/amor-render.exe"),
                                          {"--show", "out/amor.exe", "--screen", "1024x768", "--run-dir", sub, "--trace",
                                           sub + ".jsonl"},
                                          dir.path(), 300000);
            EXPECT_EQ(r.code, 0) << r.err.constData();
            QByteArray backdrop;
            // The last backdrop event in the trace is the one checked.
            for (const QByteArray &line : wine::ReadAll(dir.filePath(sub + ".jsonl")).split('\n'))
                if (line.contains("\"ev\":\"backdrop\""))
                    backdrop = line;
            EXPECT_TRUE(backdrop.contains(QStringLiteral("\"source\":\"%1\"").arg(b.source).toUtf8())) << backdrop.constData();
            // The listing taken before and after must be equal, so the start-up neither adds nor
            // removes entries in its run folder, links and special entries included.
            EXPECT_EQ(QDir(dir.filePath(sub)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), before);
        }
    }

    struct Case {
        const char *name;
        std::function<void()> prepare;
        // A null image means the built-in backdrop is expected instead of a given picture.
        QImage expected;
        QByteArray music;
    };
    // Read before any case rewrites the exe. Flipping bit 0x20 of the byte 5000 from the end
    // turns, for example, 0x61 into 0x41.
    QByteArray damaged = wine::ReadAll(exe);
    damaged[damaged.size() - 5000] = char(damaged[damaged.size() - 5000] ^ 0x20);
    const QImage beside = Pattern(QSize(1280, 720), QColor(20, 170, 70), QColor(230, 60, 160));
    // Order matters: the third case removes the picture.jpg the second one wrote and overwrites
    // the exe for good.
    const Case cases[] = {
        {"carried", [] {}, rendered, song},
        {"picture.jpg beside", [&] { ASSERT_TRUE(beside.save(dir.filePath("out/picture.jpg"), "JPG", 95)); }, beside, song},
        {"a damaged part",
         [&] {
             QFile::remove(dir.filePath("out/picture.jpg"));
             QFile f(exe);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write(damaged);
         },
         QImage(), music},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        // Removing the music file and the previous screenshot keeps files from an earlier case
        // from passing this one.
        QFile::remove(dir.filePath("out/amor"));
        QFile::remove(shotDir + "/shot-2.png");
        const wine::Run run = wine::Screen(exe, QStringLiteral("1024x768"), 3, "2", dir.filePath("out/amor"));
        // The carried song is expected while the picture is carried and also while picture.jpg
        // sits beside the exe; the damaged exe plays the whole built-in music.
        EXPECT_EQ(run.out.trimmed(), "running") << run.err.constData();
        // The file MCI opens: the show's music file, holding the carried song.
        EXPECT_EQ(wine::ReadAll(dir.filePath("out/amor")), c.music);
        const QImage shot(shotDir + "/shot-2.png");
        ASSERT_FALSE(shot.isNull());
        // Each screenshot is kept as ownmedia-0, -1 or -2, by the case's index in the array.
        const QString kept = shotDir + QStringLiteral("/ownmedia-%1.png").arg(&c - cases);
        QFile::remove(kept);
        QFile::copy(shotDir + "/shot-2.png", kept);
        // With no expected picture, the shot must be far from the sender's own picture, at more
        // than 40 levels per channel.
        if (!c.expected.isNull())
            EXPECT_LT(Difference(shot, c.expected), 12.0);
        else
            EXPECT_GT(Difference(shot, picture), 40.0);
    }
}
