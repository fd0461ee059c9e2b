// The trace file is read by tools and tests: "t" and "ev" lead every line and the
// lines are valid JSON.
#include "scheduler.h"
#include "trace.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

using namespace amor;

TEST(Trace, WritesJsonLinesWithTimeAndKindFirst)
{
    QTemporaryDir dir;
    auto clock = MakeVirtualScheduler();
    Trace trace;
    trace.setClock(clock.get());
    trace.setCapture(true);
    const QString path = dir.filePath("t.jsonl");
    ASSERT_TRUE(trace.openFile(path));
    trace.event("window", {{"win", "start"}, {"action", "load"}});
    clock->wait(1234);
    trace.event("caption", {{"tpl", QStringLiteral("动画物体2")}, {"text", "a\"b<i>"}});
    trace.close();

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_EQ(lines.size(), 3); // two events and the empty rest after the last newline
    EXPECT_TRUE(lines[0].startsWith("{\"t\":0,\"ev\":\"window\","));
    EXPECT_TRUE(lines[1].startsWith("{\"t\":1234,\"ev\":\"caption\","));
    const QJsonObject o = QJsonDocument::fromJson(lines[1]).object();
    EXPECT_EQ(o.value("text").toString(), "a\"b<i>");
    EXPECT_EQ(o.value("tpl").toString(), QStringLiteral("动画物体2"));

    ASSERT_EQ(trace.events().size(), 2);
    EXPECT_EQ(trace.eventsOf("window").size(), 1);
    EXPECT_EQ(trace.events()[1].value("t").toInteger(), 1234);
}

TEST(Trace, DisabledTraceRecordsNothing)
{
    Trace trace;
    EXPECT_FALSE(trace.enabled());
    trace.event("exit", {{"code", 0}});
    EXPECT_TRUE(trace.events().isEmpty());
}
