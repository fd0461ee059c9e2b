// SPDX-License-Identifier: GPL-3.0-or-later
// The trace file is read by tools and tests: "t" and "ev" lead every line and the
// lines are valid JSON.
#include "qtclock.h"
#include "qttrace.h"
#include "scheduler.h"
#include "trace.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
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
    ASSERT_TRUE(trace.openFile(path.toStdString()));
    trace.event("window", {{"win", "start"}, {"action", "load"}});
    clock->wait(1234);
    trace.event("caption", {{"tpl", "动画物体2"}, {"text", "a\"b<i>"}, {"angle", 180.0}, {"bytes", 1153566LL}, {"open", true}});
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

    // The fields follow in the order of their names, whole numbers without a fraction.
    EXPECT_EQ(lines[1].toStdString(), "{\"t\":1234,\"ev\":\"caption\",\"angle\":180,\"bytes\":1153566,"
                                      "\"open\":true,\"text\":\"a\\\"b<i>\",\"tpl\":\"动画物体2\"}");

    ASSERT_EQ(trace.events().size(), 2u);
    EXPECT_EQ(EventsOf(trace, "window").size(), 1);
    EXPECT_EQ(Events(trace)[1].value("t").toInteger(), 1234);
}

TEST(Trace, DisabledTraceRecordsNothing)
{
    Trace trace;
    EXPECT_FALSE(trace.enabled());
    trace.event("exit", {{"code", 0}});
    EXPECT_TRUE(trace.events().empty());
}

// The trace's strings are written exactly as Qt's JSON writer writes them, so
// traces read the same whichever layer wrote them.
TEST(Trace, QuotesStringsAsQtsJsonWriter)
{
    for (const std::string s : {std::string(), std::string("a\"b\\c/d"), std::string("\t\r\n\b\f"),
                                std::string("\x01\x1f\x7f", 3), std::string("爱😀\xe2\x80\xa8 x")}) {
        const QByteArray qt = QJsonDocument(QJsonArray{QString::fromStdString(s)}).toJson(QJsonDocument::Compact);
        EXPECT_EQ(JsonQuote(s), qt.mid(1, qt.size() - 2).toStdString());
    }
}
