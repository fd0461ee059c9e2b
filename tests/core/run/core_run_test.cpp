// SPDX-License-Identifier: GPL-3.0-or-later
// The show's core run on a platform of plain C++ (no Qt anywhere in this test):
// its trace of a whole show equals the one recorded from the Qt show, but for the
// sizes of text, which come from each platform's fonts.
#include "media.h"
#include "scheduler.h"
#include "showrun.h"
#include "trace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace amor;
using namespace amor::show;

namespace {

// Measures every text as 12 x 30 pixels per byte, knows the media table's
// pictures, keeps files in a map and records the windows' life.
class StubPlatform : public Platform {
public:
    // Time stays at 0, and no armed timer ever fires. The run is driven by the VirtualScheduler
    // passed to it separately.
    struct NullClock : EventClock {
        std::int64_t nowMs() const override { return 0; }
        void pumpUntil(std::int64_t) override {}
        void processEvents() override {}
        int armTimer(std::int64_t, std::function<void()>) override { return 1; }
        void cancelTimer(int) override {}
    } clockImpl;
    // A map of name to bytes that serves as the folder. entryExists, regularFileHolds, writeFile
    // and removeFile all work on it.
    std::map<std::string, std::string> files;
    // windowLog records create, show and destroy in order; hide is not recorded. messages holds
    // each message as its title joined to its text.
    std::vector<std::string> windowLog, messages;
    // The default is 1024 wide; the narrow-screen test lowers the width by one.
    Size screen{1024, 768};
    int played = 0;

    EventClock &clock() override { return clockImpl; }
    std::int64_t wallClockMs() const override { return 0; }
    Date today() const override { return {2026, 12, 12}; }
    Size screenSize() const override { return screen; }
    // Width is 12 pixels per byte, not per character. A three-byte UTF-8 character therefore
    // measures 36 pixels, and the height is always 30.
    Size measureText(const TextStyle &, const std::string &text) const override
    {
        return {int(12 * text.size()), 30};
    }
    Size pictureSize(const std::string &id) const override { return media::SizeOf(id); }
    void setScene(const Scene *) override {}
    void createWindow(WindowId id, const WindowSpec &) override { windowLog.push_back(std::string("create ") + WindowName(id)); }
    void showWindow(WindowId id) override { windowLog.push_back(std::string("show ") + WindowName(id)); }
    void hideWindow(WindowId) override {}
    void destroyWindow(WindowId id) override { windowLog.push_back(std::string("destroy ") + WindowName(id)); }
    void setWindowAlpha(WindowId, int) override {}
    void refreshColourKey(WindowId) override {}
    void invalidate(WindowId, const Rect &) override {}
    void message(const std::string &title, const std::string &text) override { messages.push_back(title + text); }
    void trimMemory() override {}
    void playMusic(const std::string &, bool) override { ++played; }
    void stopMusic() override {}
    bool entryExists(const std::string &name) const override { return files.count(name) != 0; }
    bool regularFileHolds(const std::string &name, const std::string &bytes) const override
    {
        auto it = files.find(name);
        return it != files.end() && it->second == bytes;
    }
    bool writeFile(const std::string &name, const std::string &bytes) override
    {
        files[name] = bytes;
        return true;
    }
    bool removeFile(const std::string &name) override { return files.erase(name) != 0; }
    std::string writePrivateFile(const std::string &) override { return {}; }
    bool removePrivateFile(const std::string &) override { return false; }
    std::string decodeText(const std::string &b) const override { return b; }
    std::string encodeText(const std::string &u) const override { return u; }
};

// Decompresses the golden trace with gzip through popen and splits its output at each newline. It
// returns an empty list if popen fails.
std::vector<std::string> GoldenLines(const char *name)
{
    const std::string path = std::string(AMOR_SOURCE_DIR "/tests/show/traces/golden/") + name + ".jsonl.gz";
    std::vector<std::string> lines;
    // The path comes from the compile-time AMOR_SOURCE_DIR and is single-quoted for the shell.
    FILE *p = popen(("gzip -dc '" + path + "'").c_str(), "r");
    if (!p)
        return lines;
    std::string line;
    for (int c; (c = std::fgetc(p)) != EOF;) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += char(c);
        }
    }
    pclose(p);
    return lines;
}

// The run's own music is 1,153,566 bytes in the recorded traces.
const std::string kMusic(1153566, 'm');

TEST(CoreRun, EmptyTextsGiveTheRecordedTraceButForTheMeasuredCaption)
{
    StubPlatform platform;
    VirtualScheduler clock;
    Trace trace;
    trace.setClock(&clock);
    trace.setCapture(true);
    ShowConfig config; // empty texts
    config.seed = 1;
    config.embeddedMusic = kMusic;
    {
        ShowRun run(config, platform, clock, &trace);
        EXPECT_EQ(run.run(), 0);
    }
    const std::vector<std::string> want = GoldenLines("empty_texts");
    ASSERT_FALSE(want.empty());
    ASSERT_EQ(trace.events().size(), want.size());
    size_t differing = 0;
    // Lines that match are skipped. Exactly one line may differ, and it must be the line for the
    // confession's measuring object, whose size depends on measureText.
    for (size_t i = 0; i < want.size(); ++i) {
        const std::string got = trace.events()[i].line();
        if (got == want[i])
            continue;
        // The one text the run measures: the confession's hidden measuring object.
        ++differing;
        EXPECT_NE(got.find("\"tpl\":\"动画物体_表白的话1\""), std::string::npos) << "line " << i + 1 << ": " << got;
    }
    EXPECT_EQ(differing, 1u);
    // Its own "amor" was written and is gone again; the windows came and went.
    EXPECT_TRUE(platform.files.empty());
    EXPECT_EQ(platform.played, 1);
    // The expected order of window events over the whole show.
    const std::vector<std::string> windows{"create start", "create petal", "show petal", "create opening",
                                           "show opening", "destroy opening", "show start", "create show",
                                           "show show", "create closing", "show closing", "destroy closing"};
    EXPECT_EQ(platform.windowLog, windows);
}

TEST(CoreRun, TooNarrowAScreenOnlyGetsTheMessage)
{
    StubPlatform platform;
    // One pixel narrower than the 1024 the show needs.
    platform.screen = {1023, 768};
    VirtualScheduler clock;
    Trace trace;
    trace.setClock(&clock);
    trace.setCapture(true);
    ShowConfig config;
    config.seed = 1;
    ShowRun run(config, platform, clock, &trace);
    // Refusing a screen that is too narrow still returns 0.
    EXPECT_EQ(run.run(), 0);
    const std::vector<std::string> want = GoldenLines("too_narrow");
    ASSERT_EQ(trace.events().size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(trace.events()[i].line(), want[i]);
    EXPECT_EQ(platform.messages.size(), 1u);
    // The virtual clock never moved, so the run ended without waiting for anything.
    EXPECT_EQ(clock.nowMs(), 0);
}

} // namespace
