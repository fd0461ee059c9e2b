// SPDX-License-Identifier: GPL-3.0-or-later
// The sender's own picture and song in the generator: refused with the reason and
// the limits, a wide picture scaled down, the area written after the unchanged
// image and listed (or reported damaged) by inspect, and the main window's choice
// kept between runs beside the store.
#include "carried.h"
#include "generation.h"
#include "scheduler.h"
#include "sendermedia.h"
#include "showplatform.h"
#include "windows.h"
#include "windowseams.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace amor;

namespace {

// Paints a solid colour into an RGB32 image of the given size and encodes it into memory in the
// given format. If the format cannot be written, the bytes come back empty, and the GIF case below
// checks for that.
QByteArray Encoded(QSize size, const char *format)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(QColor(200, 40, 90));
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, format);
    return bytes;
}

// Writes or truncates the named file in dir and returns its full path. An open failure is not
// reported, so a case whose file could not be made shows up only as a wrong outcome.
QString Write(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
    return f.fileName();
}

// The first 300000 bytes of the show's embedded music. These tests treat them as an acceptable
// MP3, and the carried music entry is compared with them byte for byte.
QByteArray Song() { return QByteArray::fromStdString(show::EmbeddedMusic()).left(300000); }

struct CliRun {
    int code = -1;
    QByteArray out, err;
};

// Runs the program with its own HOME and the offscreen platform so that nothing touches the real
// home. A crash reports code -1, and stdout and stderr are kept apart because inspect prints to
// both.
CliRun Amorbox(const QStringList &args, const QString &home)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(AMOR_BIN_DIR "/amorbox"), args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

} // namespace

TEST(OwnMediaChecks, RefusalsSayWhyAndTheLimitAndAWidePictureIsScaledDown)
{
    QTemporaryDir dir;
    const QByteArray jpeg = Encoded(QSize(800, 450), "JPG");
    QFile big(dir.filePath("big.jpg"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(jpeg);
    // Padding the half-size JPEG with zeros to 21 MB gives a file that starts like a picture but
    // is over the limit. The same file also serves as the oversized song.
    ASSERT_TRUE(big.resize(21 * 1024 * 1024)); // a JPEG start, then 21 MB in all
    big.close();
    const struct {
        const char *name;
        QString path;
        bool picture;
        const char *inMessage; // "" when accepted
    } cases[] = {
        {"a JPEG", Write(dir, "a.jpg", jpeg), true, ""},
        {"a PNG", Write(dir, "a.png", Encoded(QSize(640, 360), "PNG")), true, ""},
        {"text named .jpg", Write(dir, "t.jpg", "no picture here"), true, "JPEG or PNG"},
        {"a GIF", Write(dir, "g.gif", Encoded(QSize(64, 64), "GIF").isEmpty() ? QByteArray("GIF89a....") : Encoded(QSize(64, 64), "GIF")), true, "JPEG or PNG"},
        {"a cut JPEG", Write(dir, "cut.jpg", jpeg.left(jpeg.size() / 2)), true, "cut short"},
        {"an empty file", Write(dir, "e.jpg", ""), true, "empty"},
        {"over 20 MB", big.fileName(), true, "20 MB"},
        {"a folder", dir.path(), true, "must be a file"},
        {"missing", dir.filePath("nothing.jpg"), true, "no picture file"},
        {"an MP3", Write(dir, "s.mp3", Song()), false, ""},
        {"a picture as song", Write(dir, "p.mp3", jpeg), false, "MP3"},
        {"an MP3 over 20 MB", big.fileName(), false, "20 MB"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = c.picture ? PrepareOwnPicture(c.path) : PrepareOwnMusic(c.path);
        // An empty message means the case must be accepted.
        if (!*c.inMessage) {
            EXPECT_TRUE(got);
            continue;
        }
        ASSERT_FALSE(got);
        EXPECT_TRUE(got.error().en.contains(QLatin1String(c.inMessage))) << got.error().en.toStdString();
        // Every refusal names the 20 MB limit, except for the missing, empty and folder cases,
        // where the file's content is never judged.
        EXPECT_TRUE(got.error().en.contains(QLatin1String("20 MB")) || QLatin1String(c.inMessage) == QLatin1String("no picture file") || QLatin1String(c.inMessage) == QLatin1String("empty")
                    || QLatin1String(c.inMessage) == QLatin1String("must be a file"))
            << got.error().en.toStdString();
        // Each refusal also carries a Chinese text.
        EXPECT_FALSE(got.error().zh.isEmpty());
    }

    // Wider than 2560 pixels: decoded, scaled to 2560 wide and carried as a JPEG.
    const auto wide = PrepareOwnPicture(Write(dir, "wide.jpg", Encoded(QSize(4000, 3000), "JPG")));
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->format, carried::Format::Jpeg);
    // The prepared bytes are read back to check the scaled size. 4000x3000 keeps its 4:3 shape at
    // 2560 wide, and 2560 * 3000 / 4000 = 1920.
    QByteArray bytes = QByteArray::fromStdString(wide->bytes);
    QBuffer buffer(&bytes);
    EXPECT_EQ(QImageReader(&buffer).size(), QSize(2560, 1920));
    // At most as wide: the file's own bytes.
    const auto kept = PrepareOwnPicture(dir.filePath("a.jpg"));
    ASSERT_TRUE(kept);
    // The JPEG is 800 wide, which is not above 2560, so its bytes must be carried unchanged.
    EXPECT_EQ(QByteArray::fromStdString(kept->bytes), jpeg);
}

TEST(OwnMediaGenerate, TheAreaFollowsTheUnchangedImageAndInspectListsOrReportsIt)
{
    QTemporaryDir home, dir, plain, own;
    const QString picture = Write(dir, "photo.jpg", Encoded(QSize(3000, 2000), "JPG"));
    const QString song = Write(dir, "song.mp3", Song());
    // For each target, one output without own media and one with it are generated into separate
    // folders, and the two are compared.
    for (const QString &target : CarriedTargets()) {
        SCOPED_TRACE(target.toStdString());
        ASSERT_EQ(Amorbox({"generate", "--out", plain.path(), "--target", target}, home.path()).code, 0);
        const CliRun gen = Amorbox({"generate", "--out", own.path(), "--target", target, "--picture", picture, "--music",
                                 song},
                                home.path());
        ASSERT_EQ(gen.code, 0) << gen.err.constData();
        QFile a(plain.filePath("amor.exe")), b(own.filePath("amor.exe"));
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        const QByteArray without = a.readAll(), with = b.readAll();
        ASSERT_GT(with.size(), without.size());
        // Without own media the output is exactly the carried show image, so the image's size
        // marks where the carried area begins.
        EXPECT_EQ(without.size(), CarriedShowImage(target).size());
        EXPECT_TRUE(with.startsWith(without)); // every byte of the image, the block included
        // Everything after the unchanged image is parsed as the carried block.
        const auto media = carried::Parse(std::string_view(with.constData() + without.size(),
                                                           size_t(with.size() - without.size())));
        ASSERT_TRUE(media);
        ASSERT_TRUE(media->find(carried::Kind::Music));
        EXPECT_EQ(QByteArray::fromStdString(media->find(carried::Kind::Music)->bytes), Song());

        const CliRun inspect = Amorbox({"inspect", b.fileName()}, home.path());
        EXPECT_EQ(inspect.code, 0) << inspect.err.constData();
        // The texts printed on stdout must not change when media is carried. The carried entries
        // are reported on stderr instead.
        EXPECT_EQ(inspect.out, Amorbox({"inspect", a.fileName()}, home.path()).out);
        EXPECT_TRUE(inspect.err.contains("carried: picture, JPEG, ")) << inspect.err.constData();
        // The CRC-32 is printed as 8 hexadecimal digits, padded with leading zeros.
        EXPECT_TRUE(inspect.err.contains(QStringLiteral("carried: music, MP3, %1 bytes, CRC-32 %2")
                                             .arg(Song().size())
                                             .arg(carried::Crc32(Song().toStdString()), 8, 16, QLatin1Char('0'))
                                             .toUtf8()))
            << inspect.err.constData();

        // Flipped or cut: reported as damaged, the texts still printed.
        QByteArray flipped = with;
        // Flips the lowest bit of the byte 1000 from the end. The carried area is at least the
        // 300000-byte song, so this byte lies inside it and the image stays intact.
        flipped[with.size() - 1000] = char(flipped[with.size() - 1000] ^ 0x01);
        // The second damaged file ends halfway through the carried area.
        for (const QByteArray &bad : {flipped, with.left(without.size() + (with.size() - without.size()) / 2)}) {
            const QString path = Write(dir, "bad.exe", bad);
            const CliRun r = Amorbox({"inspect", path}, home.path());
            EXPECT_EQ(r.code, 1);
            EXPECT_TRUE(r.err.contains("damaged")) << r.err.constData();
            EXPECT_EQ(r.out, inspect.out);
        }
    }
    // A refused file writes nothing.
    QTemporaryDir none;
    // A picture given as music is refused before anything is written, so the output folder stays
    // empty.
    const CliRun refused = Amorbox({"generate", "--out", none.path(), "--music", picture}, home.path());
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains("MP3")) << refused.err.constData();
    EXPECT_TRUE(QDir(none.path()).isEmpty());
}

TEST(OwnMediaWindow, TheChoiceIsCheckedRememberedAndCarried)
{
    // The virtual clock runs the window's timers. advance(0) lets work that is due immediately run
    // after the window loads.
    auto clock = MakeVirtualScheduler();
    SetCurrentScheduler(clock.get());
    qApp->setQuitOnLastWindowClosed(false);
    QTemporaryDir home, store, out, files;
    // HOME is set in this process because the window runs here, not in a child process.
    qputenv("HOME", home.path().toLocal8Bit());
    const QString picture = Write(files, "我们.png", Encoded(QSize(640, 360), "PNG"));
    const QString song = Write(files, "song.mp3", Song());
    QString answer;
    QStringList messages;
    {
        GeneratorContext context(store.path());
        WindowSeamsOf(context).sound = [](const QString &) {};
        // Every standard dialog returns answer, so file dialogs "choose" it. The text of any other
        // dialog is recorded so that refusals can be checked.
        WindowSeamsOf(context).standardDialog = [&](const StandardDialog &d) {
            if (d.kind != StandardDialog::File)
                messages << d.text;
            return answer;
        };
        MainWindow *w = LoadMainWindow(context);
        clock->advance(0);
        answer = picture;
        // Chooses the picture, which the window accepts.
        w->findChild<QAbstractButton *>(QStringLiteral("按钮_背景照片"))->click();
        answer = picture; // not an MP3: refused, with the reason
        w->findChild<QAbstractButton *>(QStringLiteral("按钮_背景歌曲"))->click();
        EXPECT_TRUE(w->ownMedia().music.isEmpty());
        ASSERT_FALSE(messages.isEmpty());
        EXPECT_TRUE(messages.last().contains(QStringLiteral("MP3")) && messages.last().contains(QStringLiteral("20 MB")))
            << messages.last().toStdString();
        // A real song is accepted, and the earlier picture choice is still kept.
        answer = song;
        w->findChild<QAbstractButton *>(QStringLiteral("按钮_背景歌曲"))->click();
        EXPECT_EQ(w->ownMedia().picture, picture);
        EXPECT_EQ(w->ownMedia().music, song);
        w->close();
    }
    // The store's own files keep their format: the choice is a file of its own.
    EXPECT_TRUE(QFileInfo::exists(store.filePath("ownmedia.ini")));
    {
        // A second context on the same store must read the saved choice back.
        GeneratorContext context(store.path());
        WindowSeamsOf(context).sound = [](const QString &) {};
        // Any modal window shown during generation is answered by pressing the button with this
        // name.
        WindowSeamsOf(context).modalWindow = [](QWidget *w) {
            QTest::mousePress(w->findChild<QWidget *>(QStringLiteral("超级按钮1")), Qt::LeftButton);
        };
        MainWindow *w = LoadMainWindow(context);
        clock->advance(0);
        EXPECT_EQ(w->ownMedia().picture, picture);
        EXPECT_EQ(w->ownMedia().music, song);
        // The trailing slash leaves the path as a folder, and the output is expected inside it as
        // amor.exe.
        w->findChild<QLineEdit *>(QStringLiteral("编辑框_保存路径"))->setText(out.path() + QLatin1Char('/'));
        w->generate();
        QFile f(out.filePath("amor.exe"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray written = f.readAll();
        // Uses the default target's image size to find where the carried area begins.
        const qsizetype image = CarriedShowImage().size();
        const auto media = carried::Parse(std::string_view(written.constData() + image, size_t(written.size() - image)));
        ASSERT_TRUE(media);
        // Both the picture and the song must be carried, which makes two entries.
        EXPECT_EQ(media->entries.size(), 2u);
        w->close();
    }
    // Deletes the closed windows before the scheduler is removed, because they may still use it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetCurrentScheduler(nullptr);
}
