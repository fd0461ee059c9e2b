// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows render tool (under Wine) writes the same trace as the Linux one for
// the same inputs, event for event, except where text is measured: the width and
// height of objects made from text templates ("create" w, h) and what follows from
// them, the positions of those objects ("move" x, y), which the show computes from
// their size.
#include "winetest.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

namespace {

struct Case {
    const char *name;
    QStringList args;        // besides --trace / --run-dir
    const char *runDirFile;  // a file put into the run folder first ("" none)
    QByteArray runDirBytes;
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
    for (const char *side : {"linux", "windows"}) {
        QDir(dir.path()).mkpath(side);
        if (*c.runDirFile) {
            QFile f(dir.filePath(QString::fromLatin1(side) + u'/' + QString::fromLatin1(c.runDirFile)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.runDirBytes);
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
    // Both runs left their folders as they found them.
    for (const char *side : {"linux", "windows"})
        EXPECT_EQ(QDir(dir.filePath(side)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(),
                  *c.runDirFile ? 1 : 0)
            << side;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Win32Render,
    ::testing::Values(
        Case{"festival_1366", {"--texts", "@DATA@/texts.json", "--screen", "1366x768", "--date", "2025-08-23", "--seed", "5"}, "", {}},
        Case{"ordinary_1920", {"--texts", "@DATA@/texts.json", "--screen", "1920x1080", "--date", "2026-01-10", "--seed", "9"}, "", {}},
        Case{"narrow_screen", {"--texts", "@DATA@/texts.json", "--screen", "1023x768"}, "", {}},
        Case{"foreign_amor", {"--texts", "@DATA@/texts.json", "--screen", "1024x768", "--date", "2026-03-01"}, "amor", "not our music"},
        Case{"user_music", {"--texts", "@DATA@/texts.json", "--screen", "1280x1024", "--date", "2026-08-19", "--seed", "3"}, "music.mp3", "ID3"}));

} // namespace
