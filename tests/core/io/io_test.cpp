// SPDX-License-Identifier: GPL-3.0-or-later
// The core's file access on POSIX: what the atomic writer replaces and what it
// refuses, bounded reads that neither follow links nor wait on FIFOs, the folder
// lock across processes.
#include "core/io/io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace io = amor::io;
namespace fs = std::filesystem;

namespace {

// Creates a fresh folder under the system temp folder for one test, with a name that no other run
// shares. The destructor deletes it together with all its contents, so each test starts empty and
// Names sees only what that test made.
class TempDir {
public:
    TempDir()
    {
        // The template goes into a mutable string because mkdtemp replaces the XXXXXX in the
        // buffer it is given and returns that same buffer.
        std::string t = (fs::temp_directory_path() / "amor-io-XXXXXX").string();
        path_ = ::mkdtemp(t.data());
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path &path() const { return path_; }
    fs::path operator/(const char *name) const { return path_ / name; }

private:
    fs::path path_;
};

// Reads in binary mode so that embedded NUL bytes come back intact, as the byte-exact comparisons
// below need.
std::string Slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
// Creates or truncates the file and writes the bytes in binary mode.
void Put(const fs::path &p, const std::string &bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// The names are sorted so that a test can compare them with a fixed list. The tests use this to
// prove that no temporary entry was left beside the target.
std::vector<std::string> Names(const fs::path &dir)
{
    std::vector<std::string> out;
    for (const auto &e : fs::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Copies the brace list into the vector of views that WriteFileAtomically takes. The pieces are
// joined in order, and executable chooses between the 0755 and 0644 modes checked below.
io::Error Write(const fs::path &p, std::initializer_list<std::string_view> pieces, bool executable = false)
{
    const std::vector<std::string_view> v(pieces);
    return io::WriteFileAtomically(p, v, executable);
}

TEST(AtomicWrite, JoinsThePiecesReplacesFilesAndLinksButNeverWritesThroughALink)
{
    TempDir dir;
    const fs::path out = dir / "amor.exe";
    // The third piece is given its length of 3 explicitly, because a length taken from the C
    // string would stop at the NUL. With the empty middle piece adding nothing, the file must hold
    // the 5 bytes a b c NUL d.
    ASSERT_FALSE(Write(out, {"ab", "", std::string_view("c\0d", 3)}, true));
    EXPECT_EQ(Slurp(out), std::string("abc\0d", 5));
    // Masking with perms::all compares only the permission bits.
    EXPECT_EQ(fs::status(out).permissions() & fs::perms::all, fs::perms(0755));
    // Rewriting the same name without executable gives 0644, so the mode comes from the call and
    // not from the file being replaced.
    ASSERT_FALSE(Write(out, {"new"}));
    EXPECT_EQ(Slurp(out), "new");
    EXPECT_EQ(fs::status(out).permissions() & fs::perms::all, fs::perms(0644));

    // A link at the name: the link goes, its target keeps its bytes.
    const fs::path victim = dir / "victim";
    Put(victim, "keep");
    fs::remove(out);
    // The name now holds a symlink to victim. A writer that opened the name and wrote to it would
    // change victim's bytes.
    fs::create_symlink(victim, out);
    ASSERT_FALSE(Write(out, {"fresh"}));
    EXPECT_FALSE(fs::is_symlink(out));
    EXPECT_EQ(Slurp(out), "fresh");
    EXPECT_EQ(Slurp(victim), "keep");
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"amor.exe", "victim"})); // no temporary left
}

// One kind of entry the writer must refuse. It holds the name shown for the case, the kind KindOf
// must report, and a function that creates such an entry at a path.
struct Refused {
    const char *name;
    io::EntryKind kind;
    bool (*plant)(const fs::path &); // false: cannot be made here
};
// gtest calls this to print the parameter, so a failing case is reported by its name alone.
void PrintTo(const Refused &r, std::ostream *os) { *os << r.name; }

class AtomicWriteRefuses : public testing::TestWithParam<Refused> {};

TEST_P(AtomicWriteRefuses, WhatIsNoRegularFileAndLeavesItAlone)
{
    TempDir dir;
    const fs::path out = dir / "amor.exe";
    // Making a device node generally needs privilege. When plant fails, the case is skipped
    // instead of failed.
    if (!GetParam().plant(out))
        GTEST_SKIP() << "cannot make one here";
    // The kind is checked both before and after the write. Together with the listing below, this
    // proves the refused entry is untouched and that no temporary remains.
    EXPECT_EQ(io::KindOf(out), GetParam().kind);
    EXPECT_EQ(io::CheckOutputFile(out).fault, io::Fault::NotRegular);
    const io::Error e = Write(out, {"x"});
    EXPECT_EQ(e.fault, io::Fault::NotRegular);
    // The error names the target path that was refused.
    EXPECT_EQ(e.path, out.string());
    EXPECT_EQ(io::KindOf(out), GetParam().kind);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"amor.exe"});
}

INSTANTIATE_TEST_SUITE_P(
    Entries, AtomicWriteRefuses,
    testing::Values(Refused{"folder", io::EntryKind::Folder, [](const fs::path &p) { return fs::create_directory(p); }},
                    Refused{"fifo", io::EntryKind::Fifo, [](const fs::path &p) { return ::mkfifo(p.c_str(), 0600) == 0; }},
                    Refused{"device", io::EntryKind::Device,
                            [](const fs::path &p) { return ::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; }}));

TEST(AtomicWrite, AFailedWriteKeepsTheOldFileAndLeavesNoTemporary)
{
    TempDir dir;
    const fs::path out = dir / "still.png";
    Put(out, "old");
    // Writes beyond 1 kB fail as on a full disk (in a child: the limit is per process).
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Ignoring SIGXFSZ makes an oversized write fail with EFBIG instead of killing the child.
        std::signal(SIGXFSZ, SIG_IGN);
        // The soft and hard limits are both 1024 bytes, and the 4096-byte payload is well past
        // them.
        const rlimit limit{1024, 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        const std::string big(4096, 'x');
        const io::Error e = Write(out, {big});
        // The child reports only through its exit status: 0 when the fault is TooLarge with EFBIG,
        // otherwise 1. _exit skips the atexit handlers and stream flushes inherited from the
        // parent.
        _exit(e.fault == io::Fault::TooLarge && e.systemCode == EFBIG ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Slurp(out), "old");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"still.png"});

    // A folder that does not exist.
    const io::Error missing = Write(dir / "no/such", {"x"});
    EXPECT_EQ(missing.fault, io::Fault::NotFound);
}

TEST(ReadRegularFile, ReadsUpToTheLimitAndRefusesLinksFifosAndFoldersAtOnce)
{
    TempDir dir;
    Put(dir / "f", std::string("a\0b", 3));
    std::string bytes = "untouched";
    // The limit equals the file's size of 3 bytes, so a file exactly at the limit is read. The "f"
    // case below, with a limit of 2, must give TooLarge.
    ASSERT_FALSE(io::ReadRegularFile(dir / "f", &bytes, 3));
    EXPECT_EQ(bytes, std::string("a\0b", 3));

    fs::create_symlink(dir / "f", dir / "link");
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0); // never opened by a writer: a wait would hang
    const struct {
        const char *name;
        std::uint64_t limit;
        io::Fault fault;
    } cases[] = {{"f", 2, io::Fault::TooLarge},   {"link", 100, io::Fault::NotRegular},
                 {"folder", 100, io::Fault::NotRegular}, {"fifo", 100, io::Fault::NotRegular},
                 {"none", 100, io::Fault::NotFound},  {"f/below", 100, io::Fault::NotFound}};
    for (const auto &c : cases) {
        // Resetting before each case keeps the previous case's result from hiding a read that
        // changed the string.
        bytes = "untouched";
        const io::Error e = io::ReadRegularFile(dir / c.name, &bytes, c.limit);
        EXPECT_EQ(e.fault, c.fault) << c.name;
        EXPECT_EQ(bytes, "untouched") << c.name;
    }
}

TEST(NewFile, IsCreatedOnlyWhereNothingIsAndRemovingALinkSparesItsTarget)
{
    TempDir dir;
    Put(dir / "target", "keep");
    fs::create_symlink(dir / "target", dir / "link");
    io::Error e;
    // Create refuses a name that already holds an entry, here a link, and the link's target keeps
    // its bytes.
    EXPECT_FALSE(io::NewFile::Create(dir / "link", &e));
    EXPECT_TRUE(e);
    EXPECT_EQ(Slurp(dir / "target"), "keep");

    auto file = io::NewFile::Create(dir / "new", &e);
    ASSERT_TRUE(file) << io::FaultName(e.fault);
    // write and finish return an Error that converts to false on success. The contents are read
    // back only after finish.
    EXPECT_FALSE(file->write("one "));
    EXPECT_FALSE(file->write("two"));
    EXPECT_FALSE(file->finish());
    EXPECT_EQ(Slurp(dir / "new"), "one two");

    // RemoveEntry deletes the link itself and never its target.
    EXPECT_FALSE(io::RemoveEntry(dir / "link"));
    EXPECT_FALSE(io::RemoveEntry(dir / "link")); // nothing there is no error
    EXPECT_EQ(Slurp(dir / "target"), "keep");
    // Rename replaces the existing target. A second Rename finds no source and reports NotFound.
    EXPECT_FALSE(io::Rename(dir / "new", dir / "target"));
    EXPECT_EQ(Slurp(dir / "target"), "one two");
    EXPECT_EQ(io::Rename(dir / "new", dir / "target").fault, io::Fault::NotFound);
}

TEST(FolderLock, IsRefusedToASecondHolderHereAndInAnotherProcessUntilReleased)
{
    TempDir dir;
    io::Error e;
    auto lock = io::FolderLock::TryAcquire(dir.path(), &e);
    ASSERT_TRUE(lock);
    // covers accepts a path inside the locked folder even when it is spelled with ".". It rejects
    // a path in the parent folder.
    EXPECT_TRUE(lock->covers(dir / "bak.qy"));
    EXPECT_TRUE(lock->covers(dir.path() / "." / "bak.qy"));
    EXPECT_FALSE(lock->covers(dir.path().parent_path() / "bak.qy"));

    // The same folder, spelled differently, is refused as Busy within the same process.
    EXPECT_FALSE(io::FolderLock::TryAcquire(dir.path() / ".", &e));
    EXPECT_EQ(e.fault, io::Fault::Busy);
    // The child must also see Busy, so the lock holds across processes and not only within this
    // one.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        io::Error inChild;
        const bool refused = !io::FolderLock::TryAcquire(dir.path(), &inChild) && inChild.fault == io::Fault::Busy;
        _exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Destroying the lock releases it. The temporary lock acquired on the next line is released
    // again at the end of that statement.
    lock.reset();
    EXPECT_TRUE(io::FolderLock::TryAcquire(dir.path(), &e));
    EXPECT_FALSE(io::FolderLock::TryAcquire(dir / "missing", &e));
    EXPECT_EQ(e.fault, io::Fault::NotFound);
}

} // namespace
