// SPDX-License-Identifier: GPL-3.0-or-later
// amor-render as a program: texts or a generated show in, trace out, exit code of
// the show, and the lunar listing.
#include "contentblock.h"
#include "placeholder.h"
#include "textcodec.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// What one run of amor-render left behind. code stays -1 unless the process ended with a normal
// exit, so a crash can never read as success; events holds the trace file's lines parsed as JSON
// objects, in file order.
struct Result {
    int code = -1;
    QByteArray out;
    QByteArray err;
    QList<QJsonObject> events;
};

// Starts amor-render, waits up to 120 s, then reads both output streams. The trace is read only
// when a path is given; a missing trace file leaves events empty. Empty lines, such as the one
// after the final newline, are skipped, and a line that is not JSON becomes an empty object.
Result Render(const QStringList &args, const QString &tracePath = {})
{
    QProcess p;
    p.start(QStringLiteral(AMOR_BIN_DIR "/amor-render"), args);
    p.waitForFinished(120000);
    Result r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    if (!tracePath.isEmpty()) {
        QFile f(tracePath);
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray &line : f.readAll().split('\n'))
                if (!line.isEmpty())
                    r.events.append(QJsonDocument::fromJson(line).object());
    }
    return r;
}

// Collects the text of every caption event in trace order; all other events are ignored.
QStringList Captions(const QList<QJsonObject> &events)
{
    QStringList out;
    for (const QJsonObject &o : events)
        if (o.value("ev").toString() == "caption")
            out << o.value("text").toString();
    return out;
}

} // namespace

// The date 2025-08-23 is lunar 7/1, as the listing test below shows, so the festival gate should
// open on this run.
TEST(AmorRender, TextsRunToTheEndInVirtualTime)
{
    QTemporaryDir dir;
    const QString trace = dir.filePath("t.jsonl");
    const Result r = Render({"--texts", AMOR_TEST_DATA_DIR "/texts.json", "--screen", "1366x768",
                             "--date", "2025-08-23", "--seed", "5", "--run-dir", dir.path(),
                             "--trace", trace},
                            trace);
    ASSERT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.startsWith("virtual duration: ")) << r.out.constData();
    ASSERT_FALSE(r.events.isEmpty());
    EXPECT_EQ(r.events.first().value("ev").toString(), "window");
    EXPECT_EQ(r.events.last().value("ev").toString(), "exit");
    // The exit event's time is the virtual duration, and stdout must print exactly that number of
    // milliseconds.
    const qint64 end = r.events.last().value("t").toInteger();
    EXPECT_EQ(r.out.trimmed(), "virtual duration: " + QByteArray::number(end) + " ms");
    // Every caption is a line of the texts, markup included as typed.
    const QStringList captions = Captions(r.events);
    EXPECT_TRUE(captions.contains(QStringLiteral("<b>第二行</b>")));
    EXPECT_TRUE(captions.contains(QStringLiteral("明天见")));
    // The run folder really held "amor" and is empty again.
    bool wrote = false, deleted = false, gate = false;
    for (const QJsonObject &o : r.events) {
        // Each flag is set if any one event matches, so the order of events does not matter here.
        wrote |= o.value("ev") == "file" && o.value("action") == "write" && o.value("name") == "amor";
        deleted |= o.value("ev") == "file" && o.value("action") == "delete" && o.value("name") == "amor";
        gate |= o.value("ev") == "festival" && o.value("open").toBool() && o.value("month").toInt() == 7
                && o.value("day").toInt() == 1;
    }
    EXPECT_TRUE(wrote);
    EXPECT_TRUE(deleted);
    EXPECT_TRUE(gate);
    // Only the trace file may be left in the run folder, so the written amor file must have been
    // deleted again.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"t.jsonl"});
}

TEST(AmorRender, ReadsTheBlockOfAGeneratedShow)
{
    QTemporaryDir dir;
    QFile built(QStringLiteral(AMOR_BIN_DIR "/amor-show"));
    ASSERT_TRUE(built.open(QIODevice::ReadOnly));
    QByteArray image = built.readAll();
    // indexOf returns -1 when the placeholder is absent, so the assertion stops the test before
    // replace could use a bad offset.
    const qsizetype at = image.indexOf(amor::PlaceholderBytes());
    ASSERT_GE(at, 0);
    amor::ShowTexts texts;
    texts.confession = QStringLiteral("只此一行");
    texts.heartWords = QStringLiteral("心里话");
    // Overwrites kBlockSize bytes at the placeholder, so the rest of the program's bytes stay
    // where they were.
    image.replace(at, amor::kBlockSize, amor::BuildContentBlock(texts));
    QFile gen(dir.filePath("amor.exe"));
    ASSERT_TRUE(gen.open(QIODevice::WriteOnly));
    gen.write(image);
    gen.close();

    const QString trace = dir.filePath("t.jsonl");
    const Result r = Render({"--show", gen.fileName(), "--date", "2026-01-10", "--trace", trace}, trace);
    ASSERT_EQ(r.code, 0);
    const QStringList captions = Captions(r.events);
    EXPECT_TRUE(captions.contains(QStringLiteral("只此一行")));
    EXPECT_TRUE(captions.contains(QStringLiteral("心里话")));
}

// A file of a show program's size whose block does not read as the four texts is
// refused with a message, never played with whatever its bytes make.
TEST(AmorRender, RefusesAShowWhoseBlockIsNotFourTexts)
{
    QFile built(QStringLiteral(AMOR_BIN_DIR "/amor-show"));
    ASSERT_TRUE(built.open(QIODevice::ReadOnly));
    const QByteArray image = built.readAll();
    const qsizetype at = image.indexOf(amor::PlaceholderBytes());
    ASSERT_GE(at, 0);
    amor::ShowTexts texts;
    texts.confession = QStringLiteral("第一句");
    const QByteArray good = amor::BuildContentBlock(texts);

    QByteArray garbage(amor::kBlockSize, '\0');
    // (i*131+7)%251 lies in 0..250, so adding 1 gives bytes 1..251 and never a zero; for example,
    // i = 0 gives 8.
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 131 + 7) % 251 + 1); // no zero, no separator
    QByteArray threeFields = amor::BuildPayload(amor::ShowTexts{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    // Removing the five-byte separator joins the first two texts into "ab", leaving three fields;
    // the block is then padded with 'a' to full size.
    threeFields.remove(threeFields.indexOf("&*&@#"), 5); // "ab" now: three fields
    threeFields = threeFields.leftJustified(amor::kBlockSize, 'a');
    QByteArray cutByZero = good;
    // A zero at byte 3 ends the block early, before its texts and marker.
    cutByZero[3] = '\0';
    QByteArray noMarker = good;
    // Changing the end marker's last letter leaves the block without a marker.
    noMarker.replace("amorqiyuan", "amorqiyuaX");

    const struct {
        const char *name;
        QByteArray block;
    } cases[] = {
        {"garbage", garbage},
        {"three fields", threeFields},
        {"cut by a zero", cutByZero},
        {"no end marker", noMarker},
        {"the program as built", amor::PlaceholderBytes()},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case must be exactly kBlockSize bytes, or the replace below would change the
        // file's size and shift everything after the block.
        ASSERT_EQ(c.block.size(), amor::kBlockSize);
        QByteArray bytes = image;
        bytes.replace(at, amor::kBlockSize, c.block);
        QFile gen(dir.filePath("amor.exe"));
        ASSERT_TRUE(gen.open(QIODevice::WriteOnly | QIODevice::Truncate));
        gen.write(bytes);
        gen.close();
        const Result r = Render({"--show", gen.fileName(), "--run-dir", dir.path()});
        EXPECT_NE(r.code, 0);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.constData();
        // Refusal means a nonzero exit, nothing on stdout, and an error message on stderr that
        // names the refused file.
        EXPECT_TRUE(r.err.contains(gen.fileName().toUtf8())) << r.err.constData();
    }
}

TEST(AmorRender, NarrowScreenEndsAtOnceWithZero)
{
    QTemporaryDir dir;
    const QString trace = dir.filePath("t.jsonl");
    // A screen 1023 pixels wide, one below 1024, ends the show at once with exit code 0 and a
    // virtual duration of 0 ms.
    const Result r = Render({"--screen", "1023x768", "--run-dir", dir.path(), "--trace", trace}, trace);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.trimmed(), "virtual duration: 0 ms");
    // Exactly three events: the message shown as events[1] and the exit with code 0 as events[2].
    ASSERT_EQ(r.events.size(), 3);
    EXPECT_EQ(r.events[1].value("ev").toString(), "message");
    EXPECT_EQ(r.events[1].value("title").toString(), QStringLiteral("信息："));
    EXPECT_EQ(r.events[2].value("code").toInt(), 0);
}

TEST(AmorRender, LunarListingAndBadArguments)
{
    const Result r = Render({"--lunar", "2025-08-22", "2025-08-23"});
    EXPECT_EQ(r.code, 0);
    // Each listing line gives the date, the lunar year, month and day, and one more field; here
    // 2025-08-22 is 6/29 and 2025-08-23 is 7/1.
    EXPECT_EQ(r.out, "2025-08-22,2025,6,29,1\n2025-08-23,2025,7,1,0\n");
    // A screen size that does not parse and a texts file that does not exist must both end with a
    // nonzero code.
    EXPECT_NE(Render({"--screen", "wide"}).code, 0);
    EXPECT_NE(Render({"--texts", "/nonexistent.json"}).code, 0);
}
