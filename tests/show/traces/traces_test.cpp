// SPDX-License-Identifier: GPL-3.0-or-later
// Golden traces: amor-render runs every case of cases.tsv (screen, date, texts,
// what the run folder holds) and its trace must equal golden/<case>.jsonl.gz byte for
// byte, text sizes included. AMOR_RECORD_TRACES=1 writes the golden files instead
// (only when a change of behaviour is meant).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

struct Case {
    QString name, texts, screen, date, seed, runFolder;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name.toStdString(); }

QList<Case> Cases()
{
    QList<Case> out;
    QFile f(QStringLiteral(AMOR_TEST_DATA_DIR "/cases.tsv"));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> c = line.split('\t');
        if (c.size() != 6)
            continue;
        out.append({QString::fromUtf8(c[0]), QString::fromUtf8(c[1]), QString::fromUtf8(c[2]),
                    QString::fromUtf8(c[3]), QString::fromUtf8(c[4]), QString::fromUtf8(c[5])});
    }
    return out;
}

// Fills the run folder: "empty", a file ("music", "music.mp3", a foreign "amor")
// or a folder ("music/").
void Prepare(const QDir &dir, const QString &what)
{
    if (what == QLatin1String("empty"))
        return;
    if (what.endsWith(u'/')) {
        ASSERT_TRUE(dir.mkdir(what.chopped(1)));
        return;
    }
    QFile f(dir.filePath(what));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not the show's music, somebody's own file\n");
}

class GoldenTrace : public testing::TestWithParam<Case> {};

TEST_P(GoldenTrace, AmorRenderWritesTheRecordedTrace)
{
    const Case &c = GetParam();
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QDir runDir(scratch.filePath("run"));
    ASSERT_TRUE(QDir().mkpath(runDir.path()));
    Prepare(runDir, c.runFolder);
    const QString tracePath = scratch.filePath("trace.jsonl");

    QStringList args{"--screen", c.screen, "--date", c.date, "--seed", c.seed, "--run-dir",
                     runDir.path(), "--trace", tracePath};
    if (c.texts != QLatin1String("-"))
        args << "--texts" << QStringLiteral(AMOR_TEST_DATA_DIR "/") + c.texts;
    QProcess p;
    p.start(QStringLiteral(AMOR_BIN_DIR "/amor-render"), args);
    ASSERT_TRUE(p.waitForFinished(300000));
    ASSERT_EQ(p.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();

    QFile t(tracePath);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    QString trace = QString::fromUtf8(t.readAll());
    // The private copy of the music has a random name in the temporary folder.
    static const QRegularExpression privateCopy(QStringLiteral("\"[^\"]*amor-music-[^\"/]*\\.mp3\""));
    trace.replace(privateCopy, QStringLiteral("\"<private copy>\""));
    const QByteArray got = trace.toUtf8();

    // The golden files are kept compressed (gzip -9n).
    const QString goldenPath = QStringLiteral(AMOR_TEST_DATA_DIR "/golden/") + c.name + ".jsonl.gz";
    if (qEnvironmentVariableIntValue("AMOR_RECORD_TRACES") == 1) {
        QProcess gz;
        gz.setStandardOutputFile(goldenPath);
        gz.start(QStringLiteral("gzip"), {"-9n"});
        gz.write(got);
        gz.closeWriteChannel();
        ASSERT_TRUE(gz.waitForFinished(60000));
        GTEST_SKIP() << "recorded " << goldenPath.toStdString();
    }
    QProcess gunzip;
    gunzip.start(QStringLiteral("gzip"), {"-dc", goldenPath});
    ASSERT_TRUE(gunzip.waitForFinished(60000));
    ASSERT_EQ(gunzip.exitCode(), 0) << goldenPath.toStdString();
    const QByteArray want = gunzip.readAllStandardOutput();
    if (got == want)
        return;
    // Point at the first line that differs.
    const QList<QByteArray> a = got.split('\n'), b = want.split('\n');
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    FAIL() << "trace differs from " << goldenPath.toStdString() << " at line " << i + 1
           << "\n  got:  " << (i < a.size() ? a[i].toStdString() : "<end>")
           << "\n  want: " << (i < b.size() ? b[i].toStdString() : "<end>");
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenTrace, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case> &i) { return i.param.name.toStdString(); });

} // namespace
