// SPDX-License-Identifier: GPL-3.0-or-later
// Which music plays, and what happens to the run folder's "amor".
#include "core/show/music.h"

#include "qttrace.h"
#include "showplatform.h"
#include "trace.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace amor;
using namespace amor::show;

namespace {

// The bytes passed to ChooseMusic as the embedded music: 17 readable bytes followed by 4000
// repeated ones, 4017 in all. A file holding exactly these bytes is an Entry::Own, and the test
// expects it to be handled as the run's own copy.
const QByteArray kEmbedded = QByteArray("ID3embedded-music") + QByteArray(4000, '\x55');
const std::string kEmbeddedBytes = kEmbedded.toStdString();

// What Make plants at a name: nothing, a user's music file, a folder, a file with exactly the
// embedded bytes (Own), or a file with other content (Foreign).
enum class Entry { None, File, Folder, Own, Foreign };

struct MusicCase {
    const char *name;
    Entry music, musicMp3, amor;
    const char *plays;      // file name in the run folder, or "private"
    bool amorAfterStart;    // "amor" holds the embedded music after start-up
    bool amorAfterEnd;      // "amor" still exists at the end
};
void PrintTo(const MusicCase &c, std::ostream *os) { *os << c.name; }

// File and Foreign write different, known contents, so the test can later prove that the user's
// music and a foreign "amor" were left byte for byte as they were.
void Make(const QDir &dir, const QString &name, Entry e)
{
    QFile f(dir.filePath(name));
    switch (e) {
    case Entry::None:
        return;
    case Entry::Folder:
        dir.mkdir(name);
        return;
    case Entry::File:
        f.open(QIODevice::WriteOnly);
        f.write("user mp3");
        return;
    case Entry::Own:
        f.open(QIODevice::WriteOnly);
        f.write(kEmbedded);
        return;
    case Entry::Foreign:
        f.open(QIODevice::WriteOnly);
        f.write("the user's own file called amor");
        return;
    }
}

// Returns an empty array when the path cannot be opened. A missing file therefore never equals
// kEmbedded or any other non-empty content.
QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class MusicChoice : public ::testing::TestWithParam<MusicCase> {};

} // namespace

// Plants up to three entries in a fresh folder, then checks the plan ChooseMusic returns, the
// state of "amor" after start-up and after ReleaseMusic, and the traced file events for "amor".
TEST_P(MusicChoice, PlaysTheRightFileAndKeepsForeignFiles)
{
    const MusicCase c = GetParam();
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    Make(dir, "music", c.music);
    Make(dir, "music.mp3", c.musicMp3);
    Make(dir, "amor", c.amor);
    // The foreign content is read before ChooseMusic runs, so the later checks can show it is
    // unchanged both after start-up and after release.
    const QByteArray foreignBefore = c.amor == Entry::Foreign ? Read(dir.filePath("amor")) : QByteArray();

    Trace trace;
    trace.setCapture(true);
    QtShowPlatform platform(dir.path());
    const MusicPlan plan = ChooseMusic(platform, kEmbeddedBytes, &trace);
    if (QString(c.plays) == "private") {
        EXPECT_FALSE(plan.privateCopy.empty());
        EXPECT_EQ(plan.playFile, plan.privateCopy);
        EXPECT_FALSE(plan.inRunFolder);
        const QString path = QString::fromStdString(plan.playFile);
        // The private copy must not sit in the run folder: its folder is compared with the run
        // folder's absolute path.
        EXPECT_NE(QFileInfo(path).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
        EXPECT_EQ(Read(path), kEmbedded);
    } else {
        EXPECT_EQ(plan.playFile, c.plays);
        EXPECT_TRUE(plan.inRunFolder);
    }
    // For example, "none" expects ChooseMusic to write the embedded bytes to "amor", while "music"
    // expects no such file because the user's file plays instead.
    EXPECT_EQ(Read(dir.filePath("amor")) == kEmbedded, c.amorAfterStart);
    if (c.amor == Entry::Foreign)
        EXPECT_EQ(Read(dir.filePath("amor")), foreignBefore);

    // After release, "amor" exists only where it was foreign, and any private copy must be gone.
    ReleaseMusic(platform, plan, kEmbeddedBytes, &trace);
    EXPECT_EQ(QFileInfo::exists(dir.filePath("amor")), c.amorAfterEnd);
    if (c.amor == Entry::Foreign)
        EXPECT_EQ(Read(dir.filePath("amor")), foreignBefore);
    if (!plan.privateCopy.empty())
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(plan.privateCopy)));
    // The user's music files are never touched.
    if (c.music == Entry::File)
        EXPECT_EQ(Read(dir.filePath("music")), "user mp3");
    if (c.musicMp3 == Entry::File)
        EXPECT_EQ(Read(dir.filePath("music.mp3")), "user mp3");
    // Only the run's own "amor" is traced as written and deleted.
    const bool wroteOwn = QString(c.plays) == "amor";
    // In the loop, the conditional picks the counter to increment: any "amor" event whose action
    // is not "write" counts as a delete. Only the cases that play "amor" (none and
    // leftover_own_amor) expect exactly one write and one delete, so even a leftover own copy is
    // written once more.
    int ownWrites = 0, ownDeletes = 0;
    for (const QJsonObject &o : EventsOf(trace, "file")) {
        if (o.value("name").toString() != "amor")
            continue;
        (o.value("action").toString() == "write" ? ownWrites : ownDeletes)++;
        if (o.value("action").toString() == "write")
            EXPECT_EQ(o.value("bytes").toInt(), kEmbedded.size());
    }
    EXPECT_EQ(ownWrites, wroteOwn ? 1 : 0);
    EXPECT_EQ(ownDeletes, wroteOwn ? 1 : 0);
}

// From the table: "music" wins over "music.mp3" when both exist, and a folder named "music" still
// plays as "music". A foreign file or folder at "amor" forces a private copy unless a user music
// file plays. The last lambda names each instantiation after its case.
INSTANTIATE_TEST_SUITE_P(
    Show, MusicChoice,
    ::testing::Values(
        MusicCase{"none", Entry::None, Entry::None, Entry::None, "amor", true, false},
        MusicCase{"music", Entry::File, Entry::None, Entry::None, "music", false, false},
        MusicCase{"music_mp3", Entry::None, Entry::File, Entry::None, "music.mp3", false, false},
        MusicCase{"both", Entry::File, Entry::File, Entry::None, "music", false, false},
        MusicCase{"folder_named_music", Entry::Folder, Entry::None, Entry::None, "music", false, false},
        MusicCase{"leftover_own_amor", Entry::None, Entry::None, Entry::Own, "amor", true, false},
        MusicCase{"foreign_amor", Entry::None, Entry::None, Entry::Foreign, "private", false, true},
        MusicCase{"foreign_amor_with_music", Entry::File, Entry::None, Entry::Foreign, "music", false, true},
        MusicCase{"folder_named_amor", Entry::None, Entry::None, Entry::Folder, "private", false, true}),
    [](const auto &info) { return std::string(info.param.name); });

// In an empty folder ChooseMusic takes "amor" as its own. The file is then overwritten with other
// content, and the plan's ownAmor flag alone must not make ReleaseMusic delete it.
TEST(MusicRelease, AnAmorReplacedDuringTheRunIsKept)
{
    QTemporaryDir tmp;
    QtShowPlatform platform(tmp.path());
    const MusicPlan plan = ChooseMusic(platform, kEmbeddedBytes, nullptr);
    ASSERT_TRUE(plan.ownAmor);
    {
        QFile f(QDir(tmp.path()).filePath("amor"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("someone saved their own file here meanwhile");
    }
    ReleaseMusic(platform, plan, kEmbeddedBytes, nullptr);
    EXPECT_TRUE(QFileInfo::exists(QDir(tmp.path()).filePath("amor")));
}

// Entries planted at "amor" by someone who can write into the run folder. None of
// them is the show's own copy, whatever it points to: each is left exactly as it
// was (the entry and anything behind it), and the music plays from a private copy.
namespace {

// make is a plain function pointer, so the capture-free lambdas in the table below convert to it.
struct Planted {
    const char *name;
    // Makes the entry at `amor`; `outside` is a file path beyond the run folder.
    void (*make)(const QString &amor, const QString &outside);
};
void PrintTo(const Planted &c, std::ostream *os) { *os << c.name; }

// An ASSERT failure here returns only from this helper, not from the test that calls it.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// What lstat sees at a path, and what a link there points to.
struct EntryState {
    bool present = false;
    mode_t type = 0;
    ino_t inode = 0;
    QString linkTarget;
    bool operator==(const EntryState &) const = default;
};
// lstat does not follow links, so the state describes the entry itself: for a link, its own inode
// and its target. A missing path leaves every field at its default, so any two missing paths
// compare equal.
EntryState StateOf(const QString &path)
{
    EntryState s;
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return s;
    s.present = true;
    // Masking with S_IFMT keeps only the file-type bits, so permission bits take no part in the
    // comparison.
    s.type = st.st_mode & S_IFMT;
    s.inode = st.st_ino;
    if (S_ISLNK(st.st_mode))
        s.linkTarget = QFile::symLinkTarget(path);
    return s;
}

class PlantedAmor : public ::testing::TestWithParam<Planted> {};

} // namespace

TEST_P(PlantedAmor, IsNeverTouchedAndTheMusicPlaysFromAPrivateCopy)
{
    QTemporaryDir runDir, elsewhere;
    const QString amor = QDir(runDir.path()).filePath("amor");
    // outside lies in a separate temporary folder, beyond the run folder, so a write through a
    // link at "amor" would show up there.
    const QString outside = QDir(elsewhere.path()).filePath("victim");
    GetParam().make(amor, outside);
    // Both snapshots are taken before ChooseMusic runs. An equal inode afterwards shows the entry
    // was not deleted and recreated, even with the same type and target.
    const EntryState before = StateOf(amor), outsideBefore = StateOf(outside);
    const QByteArray outsideBytes = Read(outside);

    Trace trace;
    trace.setCapture(true);
    QtShowPlatform platform(runDir.path());
    const MusicPlan plan = ChooseMusic(platform, kEmbeddedBytes, &trace);
    EXPECT_FALSE(plan.ownAmor);
    EXPECT_FALSE(plan.privateCopy.empty());
    EXPECT_EQ(plan.playFile, plan.privateCopy);
    EXPECT_EQ(Read(QString::fromStdString(plan.playFile)), kEmbedded);
    EXPECT_EQ(StateOf(amor), before);

    ReleaseMusic(platform, plan, kEmbeddedBytes, &trace);
    EXPECT_EQ(StateOf(amor), before);
    // An unchanged outside state and content show that nothing was written, moved or removed
    // through the link.
    EXPECT_EQ(StateOf(outside), outsideBefore);
    EXPECT_EQ(Read(outside), outsideBytes);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(plan.privateCopy)));
    for (const QJsonObject &o : EventsOf(trace, "file"))
        EXPECT_NE(o.value("name").toString(), "amor");
}

// The first plant links to a file holding exactly the embedded bytes, so its content alone would
// match an own copy; the test still expects it to be left alone.
INSTANTIATE_TEST_SUITE_P(
    Show, PlantedAmor,
    ::testing::Values(
        Planted{"link_to_a_file_holding_the_music",
                [](const QString &amor, const QString &outside) {
                    WriteFile(outside, kEmbedded);
                    QFile::link(outside, amor);
                }},
        Planted{"link_to_a_foreign_file",
                [](const QString &amor, const QString &outside) {
                    WriteFile(outside, "someone's file");
                    QFile::link(outside, amor);
                }},
        Planted{"dangling_link",
                [](const QString &amor, const QString &outside) { QFile::link(outside, amor); }},
        Planted{"link_to_a_folder",
                [](const QString &amor, const QString &outside) {
                    QDir().mkpath(outside);
                    QFile::link(outside, amor);
                }},
        Planted{"fifo",
                [](const QString &amor, const QString &) {
                    // mkfifo makes a named pipe with owner-only access. A failed ASSERT here
                    // returns only from this lambda.
                    ASSERT_EQ(::mkfifo(QFile::encodeName(amor).constData(), 0600), 0);
                }}),
    [](const auto &info) { return std::string(info.param.name); });

// A run folder nothing can be written into (a read-only medium, or a folder without
// write permission) still gives the music, from a private copy removed at the end.
TEST(MusicChoice, AReadOnlyRunFolderPlaysFromAPrivateCopy)
{
    QTemporaryDir tmp;
    const QString locked = QDir(tmp.path()).filePath("locked");
    ASSERT_TRUE(QDir().mkpath(locked));
    // Mode 0555 removes write permission for every user while keeping the folder readable and
    // searchable.
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
    // The superuser writes through permissions: then use a folder of the process
    // file system, where nobody can create a file.
    const bool writable = ::access(QFile::encodeName(locked).constData(), W_OK) == 0;
    const QString runDir = writable ? QStringLiteral("/proc/self") : locked;

    QtShowPlatform platform(runDir);
    const MusicPlan plan = ChooseMusic(platform, kEmbeddedBytes, nullptr);
    EXPECT_FALSE(plan.ownAmor);
    ASSERT_FALSE(plan.privateCopy.empty());
    EXPECT_EQ(plan.playFile, plan.privateCopy);
    EXPECT_EQ(Read(QString::fromStdString(plan.playFile)), kEmbedded);
    // Nothing may be created in the run folder, not even a partial "amor".
    EXPECT_FALSE(QFileInfo::exists(QDir(runDir).filePath("amor")));
    ReleaseMusic(platform, plan, kEmbeddedBytes, nullptr);
    // Restoring mode 0755 lets QTemporaryDir remove the locked folder when the test ends.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(plan.privateCopy)));
    ::chmod(QFile::encodeName(locked).constData(), 0755);
}
