// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows render tool (under Wine) writes the same trace as the Linux one for
// the same inputs, event for event, except where text is measured: the width and
// height of objects made from text templates ("create" w, h) and what follows from
// them, the positions of those objects ("move" x, y), which the show computes from
// their size.
#include "winetest.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

namespace {

// What is planted in the run folder before the show runs: a file, or a symbolic
// link named like it to something outside the folder. Wine shows a link to a
// Windows program as a plain file and follows it on writing and deleting.
enum class Plant { Nothing, File, DanglingLink, LinkToMusic, LinkToOtherFile, LinkToFolder };

struct Case {
    const char *name;
    QStringList args;        // besides --trace / --run-dir
    const char *runDirFile;  // the name planted in the run folder ("" none)
    QByteArray runDirBytes;  // a planted file's bytes, or a linked file's
    Plant plant = Plant::File;
};
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

QList<QJsonObject> Events(const QByteArray &jsonl)
{
    QList<QJsonObject> out;
    for (const QByteArray &line : jsonl.split('\n'))
        if (!line.isEmpty())
            out.append(QJsonDocument::fromJson(line).object());
    return out;
}

// The show window's text templates: heart words, festival words, confession, words
// after the flowers, closing words.
const QSet<QString> kTextTemplates = {QStringLiteral("动画物体_爱心内部语"), QStringLiteral("动画物体3"),
                                      QStringLiteral("动画物体_表白的话1"), QStringLiteral("动画物体2"),
                                      QStringLiteral("动画物体_结束语")};

class Win32Render : public ::testing::TestWithParam<Case> {};

TEST_P(Win32Render, TraceEqualsTheLinuxOneButForTextSizes)
{
    const Case &c = GetParam();
    QTemporaryDir dir;
    QStringList args = c.args;
    for (QString &a : args)
        a.replace(QStringLiteral("@DATA@"), QStringLiteral(AMOR_SOURCE_DIR "/tests/show/render"));
    const QByteArray music = wine::ReadAll(QStringLiteral(AMOR_SOURCE_DIR "/media/assets/show/music.mp3"));
    ASSERT_FALSE(music.isEmpty());
    const QByteArray linkedBytes = c.plant == Plant::LinkToMusic ? music : c.runDirBytes;
    QMap<QString, QString> linkTargets;
    for (const char *side : {"linux", "windows"}) {
        QDir(dir.path()).mkpath(side);
        if (!*c.runDirFile)
            continue;
        const QString planted = dir.filePath(QString::fromLatin1(side) + u'/' + QString::fromLatin1(c.runDirFile));
        const QString target = dir.filePath(QString::fromLatin1(side) + QStringLiteral("-target"));
        switch (c.plant) {
        case Plant::Nothing:
            break;
        case Plant::File:
        case Plant::LinkToMusic:
        case Plant::LinkToOtherFile: {
            QFile f(c.plant == Plant::File ? planted : target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.plant == Plant::File ? c.runDirBytes : linkedBytes);
            break;
        }
        case Plant::LinkToFolder:
            ASSERT_TRUE(QDir(dir.path()).mkpath(target));
            break;
        case Plant::DanglingLink:
            break;
        }
        if (c.plant != Plant::File && c.plant != Plant::Nothing) {
            ASSERT_TRUE(QFile::link(target, planted));
            linkTargets[side] = target;
        }
    }
    QProcess linux;
    linux.start(QStringLiteral(AMOR_BIN_DIR "/amor-render"),
                args + QStringList{QStringLiteral("--trace"), dir.filePath("linux.jsonl"), QStringLiteral("--run-dir"),
                                   dir.filePath("linux")});
    ASSERT_TRUE(linux.waitForFinished(120000));
    const wine::Run win = wine::Exe(QStringLiteral(AMOR_BIN_DIR "/amor-render.exe"),
                                    args + QStringList{QStringLiteral("--trace"), QStringLiteral("windows.jsonl"),
                                                       QStringLiteral("--run-dir"), QStringLiteral("windows")},
                                    dir.path());
    ASSERT_EQ(win.code, linux.exitCode()) << win.err.constData();
    EXPECT_EQ(win.out.trimmed(), linux.readAllStandardOutput().trimmed());

    const QList<QJsonObject> a = Events(wine::ReadAll(dir.filePath("linux.jsonl")));
    const QList<QJsonObject> b = Events(wine::ReadAll(dir.filePath("windows.jsonl")));
    ASSERT_FALSE(a.isEmpty());
    ASSERT_EQ(b.size(), a.size());
    QSet<qint64> textIds;
    int textSizesDiffering = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        QJsonObject x = a[i], y = b[i];
        const QString ev = x.value("ev").toString();
        if (ev == "create" && x.value("box") == "show" && kTextTemplates.contains(x.value("tpl").toString()))
            textIds.insert(x.value("id").toInteger());
        const bool textObject = x.contains("id") && textIds.contains(x.value("id").toInteger())
                                && x.value("box") == "show";
        if (textObject && (ev == "create" || ev == "move")) {
            const char *dropped[] = {"w", "h", "x", "y"};
            for (const char *k : dropped) {
                if (x.value(k) != y.value(k))
                    ++textSizesDiffering;
                x.remove(k);
                y.remove(k);
            }
        }
        // The private copy of the music lives in each system's temporary folder.
        if (ev == "file" && !x.value("name").toString().startsWith("amor")) {
            EXPECT_FALSE(y.value("name").toString().isEmpty());
            x.remove("name");
            y.remove("name");
        }
        if (ev == "music" && x.value("file").toString().contains('/')) {
            x.remove("file");
            y.remove("file");
        }
        ASSERT_EQ(QJsonDocument(y).toJson(QJsonDocument::Compact).toStdString(),
                  QJsonDocument(x).toJson(QJsonDocument::Compact).toStdString())
            << "event " << i;
    }
    RecordProperty("text_fields_differing", textSizesDiffering);
    // Both runs left their folders as they found them: a planted link is still that
    // link, and what it points to is untouched (or still missing).
    for (const char *side : {"linux", "windows"}) {
        SCOPED_TRACE(side);
        EXPECT_EQ(QDir(dir.filePath(side)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size(),
                  *c.runDirFile ? 1 : 0);
        if (!linkTargets.contains(side))
            continue;
        const QFileInfo link(dir.filePath(QString::fromLatin1(side) + u'/' + QString::fromLatin1(c.runDirFile)));
        EXPECT_TRUE(link.isSymLink());
        EXPECT_EQ(link.symLinkTarget(), linkTargets[side]);
        const QFileInfo target(linkTargets[side]);
        switch (c.plant) {
        case Plant::DanglingLink:
            EXPECT_FALSE(target.exists());
            break;
        case Plant::LinkToFolder:
            EXPECT_TRUE(target.isDir());
            EXPECT_TRUE(QDir(target.filePath()).isEmpty());
            break;
        default:
            EXPECT_EQ(wine::ReadAll(target.filePath()), linkedBytes);
        }
    }
    // Never written into the folder: the music played from a private copy.
    if (!linkTargets.isEmpty()) {
        bool privateCopy = false;
        for (const QJsonObject &e : b)
            privateCopy = privateCopy
                          || (e.value("ev") == "file" && e.value("action") == "write"
                              && !e.value("name").toString().startsWith("amor"));
        EXPECT_TRUE(privateCopy);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Win32Render,
    ::testing::Values(
        Case{"festival_1366", {"--texts", "@DATA@/texts.json", "--screen", "1366x768", "--date", "2025-08-23", "--seed", "5"}, "", {}},
        Case{"ordinary_1920", {"--texts", "@DATA@/texts.json", "--screen", "1920x1080", "--date", "2026-01-10", "--seed", "9"}, "", {}},
        Case{"narrow_screen", {"--texts", "@DATA@/texts.json", "--screen", "1023x768"}, "", {}},
        Case{"foreign_amor", {"--texts", "@DATA@/texts.json", "--screen", "1024x768", "--date", "2026-03-01"}, "amor", "not our music"},
        Case{"user_music", {"--texts", "@DATA@/texts.json", "--screen", "1280x1024", "--date", "2026-08-19", "--seed", "3"}, "music.mp3", "ID3"},
        Case{"dangling_link_amor", {"--texts", "@DATA@/texts.json", "--screen", "1024x768", "--date", "2026-03-01"}, "amor", {}, Plant::DanglingLink},
        Case{"link_amor_to_the_music", {"--texts", "@DATA@/texts.json", "--screen", "1024x768", "--date", "2026-03-01"}, "amor", {}, Plant::LinkToMusic},
        Case{"link_amor_to_another_file", {"--texts", "@DATA@/texts.json", "--screen", "1024x768", "--date", "2026-03-01"}, "amor", "a letter", Plant::LinkToOtherFile},
        Case{"link_amor_to_a_folder", {"--texts", "@DATA@/texts.json", "--screen", "1024x768", "--date", "2026-03-01"}, "amor", {}, Plant::LinkToFolder}));

} // namespace

namespace {

// Frames into a folder named by an absolute Windows path (Z: is the Unix root under
// Wine), beside a run folder: every frame reported is written, with its time; a
// folder that cannot be made ends the tool with an error instead.
TEST(Win32RenderFrames, AreWrittenWhereAskedOrTheToolFails)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("run");
    auto windowsPath = [](const QString &unix) { return QStringLiteral("Z:") + QString(unix).replace(u'/', u'\\'); };
    const QStringList common{QStringLiteral("--texts"), QStringLiteral(AMOR_SOURCE_DIR "/tests/show/render/texts.json"),
                             QStringLiteral("--screen"), QStringLiteral("1024x96"), QStringLiteral("--fps"),
                             QStringLiteral("1"), QStringLiteral("--run-dir"), windowsPath(dir.filePath("run"))};
    const wine::Run ok = wine::Exe(QStringLiteral(AMOR_BIN_DIR "/amor-render.exe"),
                                   common + QStringList{QStringLiteral("--frames"),
                                                        windowsPath(dir.filePath("out/frames"))},
                                   dir.path());
    ASSERT_EQ(ok.code, 0) << ok.err.constData();
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("frames: (\\d+)")).match(QString::fromUtf8(ok.err));
    ASSERT_TRUE(m.hasMatch()) << ok.err.constData();
    const int reported = m.captured(1).toInt();
    EXPECT_GT(reported, 100);
    const QDir frames(dir.filePath("out/frames"));
    EXPECT_EQ(frames.entryList({QStringLiteral("t*.bmp")}, QDir::Files).size(), reported);
    EXPECT_EQ(wine::ReadAll(frames.filePath("times.txt")).count('\n'), reported);

    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const wine::Run bad = wine::Exe(QStringLiteral(AMOR_BIN_DIR "/amor-render.exe"),
                                    common + QStringList{QStringLiteral("--frames"),
                                                         windowsPath(dir.filePath("blocker/frames"))},
                                    dir.path());
    EXPECT_NE(bad.code, 0);
    EXPECT_TRUE(bad.err.contains("cannot")) << bad.err.constData();
}

} // namespace

namespace {

// A texts file without one of the four keys is refused, as the Linux tools refuse
// it, instead of drawing that text empty.
TEST(Win32RenderTexts, AMissingKeyIsAnError)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("texts.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"confession": "我爱你", "closing": "永远", "heartWords": "心"})");
    f.close();
    const wine::Run run = wine::Exe(QStringLiteral(AMOR_BIN_DIR "/amor-render.exe"),
                                    {QStringLiteral("--texts"), QStringLiteral("texts.json")}, dir.path());
    EXPECT_NE(run.code, 0);
    EXPECT_TRUE(run.err.contains("missing key \"afterFlowers\"")) << run.err.constData();
}

} // namespace
