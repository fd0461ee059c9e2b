// SPDX-License-Identifier: GPL-3.0-or-later
// The show's own backdrop and song on Qt, with real files: what lies beside the
// show (a picture, a cut one, a link, a folder, an empty file) and what a program
// carries after its image (whole, flipped, cut) decide the backdrop along one
// order; nothing is written and nothing crashes.
#include "carried.h"
#include "carriedfile.h"
#include "media.h"
#include "ownmedia.h"
#include "placeholder.h"
#include "contentblock.h"
#include "qtpainter.h"
#include "showplatform.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

using namespace amor;
using namespace amor::show;

namespace {

// A picture of one colour with a white band, encoded as `format`.
QByteArray Encoded(QColor colour, const char *format, QSize size = QSize(320, 180))
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    QPainter(&img).fillRect(QRect(0, size.height() / 3, size.width(), size.height() / 3), Qt::white);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, format);
    return bytes;
}

std::string Std(const QByteArray &b) { return std::string(b.constData(), size_t(b.size())); }

void Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList Listing(const QString &dir)
{
    QStringList out;
    for (const QFileInfo &i : QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        out << i.fileName() + QLatin1Char(' ') + QString::number(i.size()) + QLatin1Char(' ')
                   + i.lastModified().toString(Qt::ISODateWithMs);
    return out;
}

// The song the tests carry: the first part of the show's own music, cut at a frame.
std::string OwnSong()
{
    const std::string music = EmbeddedMusic();
    return music.substr(0, 200000);
}

const QColor kBeside(20, 160, 60), kCarried(30, 60, 200);

} // namespace

TEST(OwnMediaOnQt, TheBackdropFallsBackAlongTheOrderAndNothingIsWritten)
{
    const QByteArray jpeg = Encoded(kBeside, "JPG"), png = Encoded(kBeside, "PNG");
    const std::string carriedPicture = Std(Encoded(kCarried, "JPG"));
    carried::Media media;
    media.entries.push_back({carried::Kind::Picture, carried::Format::Jpeg, carriedPicture, 0});
    media.entries.push_back({carried::Kind::Music, carried::Format::Mp3, OwnSong(), 0});
    const QByteArray image(4096, 'P'); // stands for the program's image
    const std::string area = carried::Build(media);
    const QByteArray whole = image + QByteArray(area.data(), qsizetype(area.size()));
    QByteArray flipped = whole;
    flipped[image.size() + 5000] = char(flipped[image.size() + 5000] ^ 1);
    const QByteArray cut = whole.left(image.size() + qsizetype(area.size()) / 2);

    enum class Setup { None, Jpeg, Png, NotAPicture, CutJpeg, Link, Folder, Empty, LinkThenPng };
    const struct {
        const char *name;
        Setup setup;
        QByteArray program;
        const char *source;
        bool carriedSong;
    } cases[] = {
        {"picture.jpg beside, a whole area", Setup::Jpeg, whole, "beside", true},
        {"picture (PNG) beside", Setup::Png, whole, "beside", true},
        {"not a JPEG", Setup::NotAPicture, whole, "carried", true},
        {"a cut JPEG", Setup::CutJpeg, whole, "carried", true},
        {"a link named picture.jpg", Setup::Link, whole, "carried", true},
        {"a folder named picture", Setup::Folder, whole, "carried", true},
        {"a 0-byte picture.jpg", Setup::Empty, whole, "carried", true},
        {"a link, then picture", Setup::LinkThenPng, whole, "beside", true},
        {"a wrong checksum", Setup::None, flipped, "built-in", false},
        {"cut in the middle", Setup::None, cut, "built-in", false},
        {"a wrong checksum and a cut JPEG", Setup::CutJpeg, flipped, "built-in", false},
        {"no area", Setup::None, image, "built-in", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir, elsewhere;
        const QString run = dir.path();
        Write(elsewhere.filePath("target.jpg"), jpeg);
        switch (c.setup) {
        case Setup::None: break;
        case Setup::Jpeg: Write(run + "/picture.jpg", jpeg); break;
        case Setup::Png: Write(run + "/picture", png); break;
        case Setup::NotAPicture: Write(run + "/picture.jpg", "this is text, not a JPEG"); break;
        case Setup::CutJpeg: Write(run + "/picture.jpg", jpeg.left(jpeg.size() / 2)); break;
        case Setup::Link: ASSERT_TRUE(QFile::link(elsewhere.filePath("target.jpg"), run + "/picture.jpg")); break;
        case Setup::Folder: ASSERT_TRUE(QDir(run).mkdir("picture")); break;
        case Setup::Empty: Write(run + "/picture.jpg", QByteArray()); break;
        case Setup::LinkThenPng:
            ASSERT_TRUE(QFile::link(elsewhere.filePath("target.jpg"), run + "/picture.jpg"));
            Write(run + "/picture", png);
            break;
        }
        Write(elsewhere.filePath("amor.exe"), c.program);
        const QStringList before = Listing(run);

        const CarriedRead read = ReadCarriedMedia(elsewhere.filePath("amor.exe"));
        // A footer that names the area makes it present (damaged when it does not
        // check out); an area cut short has lost its footer.
        EXPECT_EQ(read.present, c.program == whole || c.program == flipped);
        ShowConfig config;
        config.embeddedMusic = EmbeddedMusic();
        if (read.media)
            SetOwnMedia(config, *read.media);
        QtShowPlatform platform(run, QSize(1024, 768));
        const BackdropChoice choice = ChooseBackdrop(platform, config.ownPicture, media::kBackdrop, nullptr);
        EXPECT_EQ(choice.source, c.source);
        const std::string &song = SongToPlay(config.ownMusic, config.embeddedMusic);
        EXPECT_EQ(song == OwnSong(), c.carriedSong);

        // The chosen picture is what the backdrop draws, stretched over the screen.
        QImage screen(QSize(64, 36), QImage::Format_RGB32);
        {
            QPainter p(&screen);
            QtPainter painter(p);
            painter.drawStretchedPicture(choice.id, Rect{0, 0, 64, 36}, Rect{0, 0, 64, 36});
        }
        const QColor corner = screen.pixelColor(2, 2);
        if (choice.source == std::string("beside"))
            EXPECT_LT(std::abs(corner.green() - kBeside.green()) + std::abs(corner.blue() - kBeside.blue()), 30);
        else if (choice.source == std::string("carried"))
            EXPECT_LT(std::abs(corner.green() - kCarried.green()) + std::abs(corner.blue() - kCarried.blue()), 30);
        EXPECT_EQ(Listing(run), before);
        ReleasePicture(kBesidePictureId);
        ReleasePicture(kCarriedPictureId);
    }
}

// A whole run of amor-render on a generated program that carries a picture and a
// song: the carried picture is the backdrop and the carried song is the show's
// own music file; with picture.jpg beside it that one wins; a damaged area plays
// the built-in media. The run folder ends as it began.
TEST(OwnMediaOnQt, AmorRenderPlaysWhatAShowCarries)
{
    QFile built(QStringLiteral(AMOR_BIN_DIR "/amor-show"));
    ASSERT_TRUE(built.open(QIODevice::ReadOnly));
    QByteArray image = built.readAll();
    const qsizetype at = image.indexOf(PlaceholderBytes());
    ASSERT_GE(at, 0);
    image.replace(at, kBlockSize, BuildContentBlock(ShowTexts{QStringLiteral("自己的照片")}));
    carried::Media media;
    media.entries.push_back({carried::Kind::Picture, carried::Format::Png, Std(Encoded(kCarried, "PNG")), 0});
    media.entries.push_back({carried::Kind::Music, carried::Format::Mp3, OwnSong(), 0});
    const std::string area = carried::Build(media);
    QByteArray damaged = QByteArray(area.data(), qsizetype(area.size()));
    damaged[100] = char(damaged[100] ^ 0x10);

    const struct {
        const char *name;
        QByteArray area;
        bool besideJpeg;
        const char *backdrop; // the "backdrop" event's source, "" for none
        qint64 amorBytes;     // what the show wrote as its own music file
    } cases[] = {
        {"carried", QByteArray(area.data(), qsizetype(area.size())), false, "carried", qint64(OwnSong().size())},
        {"picture.jpg beside wins", QByteArray(area.data(), qsizetype(area.size())), true, "beside",
         qint64(OwnSong().size())},
        {"a damaged area", damaged, false, "", qint64(EmbeddedMusic().size())},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir, run;
        Write(dir.filePath("amor.exe"), image + c.area);
        if (c.besideJpeg)
            Write(run.filePath("picture.jpg"), Encoded(kBeside, "JPG"));
        const QStringList before = Listing(run.path());
        const QString trace = dir.filePath("t.jsonl");
        QProcess p;
        p.start(QStringLiteral(AMOR_BIN_DIR "/amor-render"),
                {"--show", dir.filePath("amor.exe"), "--run-dir", run.path(), "--trace", trace, "--date",
                 "2026-01-10"});
        ASSERT_TRUE(p.waitForFinished(180000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
        QString backdrop;
        qint64 amorBytes = -1;
        bool carriedSong = false;
        for (const QByteArray &line : ReadAll(trace).split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.value("ev") == "backdrop")
                backdrop = o.value("source").toString();
            if (o.value("ev") == "file" && o.value("action") == "write" && o.value("name") == "amor")
                amorBytes = o.value("bytes").toInteger();
            if (o.value("ev") == "music" && o.value("action") == "play")
                carriedSong = o.value("source") == "carried";
        }
        EXPECT_EQ(backdrop, QString::fromLatin1(c.backdrop));
        EXPECT_EQ(amorBytes, c.amorBytes);
        EXPECT_EQ(carriedSong, c.amorBytes == qint64(OwnSong().size()));
        EXPECT_EQ(Listing(run.path()), before);
    }
}
