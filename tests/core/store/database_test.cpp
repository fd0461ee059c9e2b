// SPDX-License-Identifier: GPL-3.0-or-later
// The store's engine in plain C++: the fields it accepts at creation (a name the
// reader would refuse must never reach the disk, or every later open would fail),
// and a round trip under a Unicode folder name.
#include "core/store/database.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace io = amor::io;
namespace fs = std::filesystem;
using namespace amor::store;

namespace {

// Each test gets a fresh temporary root holding one subfolder whose name mixes CJK and ASCII, and
// that subfolder is locked before the test body runs, so every store path below exercises a
// non-ASCII directory.
class Folder : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the trailing XXXXXX in place, so the buffer must be writable and keep
        // that suffix; a null return fails the setup before any folder is made.
        std::string t = (fs::temp_directory_path() / "amor-store-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(t.data()));
        root_ = t;
        dir_ = root_ / fs::path(u8"告白 folder");
        fs::create_directory(dir_);
        io::Error e;
        // Every Database call in these tests takes this lock by reference; the second test shows
        // that a lock on a different folder is not accepted.
        lock_ = io::FolderLock::TryAcquire(dir_, &e);
        ASSERT_TRUE(lock_);
    }
    void TearDown() override
    {
        // The lock is released before the tree is removed, the reverse of the order in SetUp.
        lock_.reset();
        fs::remove_all(root_);
    }
    fs::path root_, dir_;
    std::unique_ptr<io::FolderLock> lock_;
};

TEST_F(Folder, CreationRefusesFieldsTheReaderWouldRefuse)
{
    // Each refused list carries a label that gtest prints on failure, so a create that wrongly
    // succeeds names the rule it slipped past.
    const struct {
        const char *name;
        std::vector<std::string> fields;
    } refused[] = {
        {"none", {}},
        {"an empty name", {"a", ""}},
        {"a duplicate", {"a", "b", "a"}},
        {"invalid UTF-8", {"a", "\xff\xfe"}},
        {"a lone surrogate", {"\xed\xa0\x80"}},
        {"a name of 256 bytes", {std::string(256, 'n')}},
        {"65 fields", [] {
             std::vector<std::string> many;
             for (int i = 0; i < 65; ++i)
                 many.push_back("f" + std::to_string(i));
             return many;
         }()},
    };
    for (const auto &c : refused)
        EXPECT_FALSE(Database::create(dir_ / "bak.qy", c.fields, *lock_)) << c.name;
    // The accepted case sits on the boundaries of the refused ones: 255 bytes passes where 256
    // fails, and two distinct non-empty names pass.
    EXPECT_TRUE(Database::create(dir_ / "bak.qy", {std::string(255, 'n'), "表白的话"}, *lock_));
    // Every create above, including the successful one, leaves the folder empty, so creation alone
    // never leaves a file that a later open would refuse.
    EXPECT_TRUE(fs::is_empty(dir_)); // nothing written before a commit
}

TEST_F(Folder, ACommittedStoreOpensWithItsValuesAndOnlyUnderItsLock)
{
    const fs::path main = dir_ / "bak.qy";
    {
        auto db = Database::create(main, {"表白的话", "结束语"}, *lock_);
        ASSERT_TRUE(db);
        db->setPassword(std::string("p\0w", 3));
        db->appendRecord();
        // Only record 0 exists after one append, so record 1 is refused, and an unknown field name
        // is refused even on a valid record.
        EXPECT_TRUE(db->setValue(0, "结束语", std::string("\0\xff", 2)));
        EXPECT_FALSE(db->setValue(1, "结束语", "x"));
        EXPECT_FALSE(db->setValue(0, "无", "x"));
        const CommitError failed = db->commit();
        ASSERT_FALSE(failed) << failed.describe();
    }
    // The commit also leaves a companion file with the EDT extension beside the main file.
    EXPECT_TRUE(fs::is_regular_file(dir_ / "bak.EDT"));
    OpenFailure why = OpenFailure::Failed;
    auto db = Database::open(main, std::string("p\0w", 3), *lock_, &why);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->value(0, "结束语"), std::string("\0\xff", 2));
    // A field that was never set reads back as an empty string.
    EXPECT_EQ(db->value(0, "表白的话"), "");
    EXPECT_FALSE(Database::open(main, "p", *lock_, &why));
    // A wrong password is reported as Damaged, unlike the lock mismatch below, which reports
    // Failed.
    EXPECT_EQ(why, OpenFailure::Damaged);

    io::Error e;
    // This lock is taken on the parent folder, not on the folder that holds the store.
    auto other = io::FolderLock::TryAcquire(root_, &e);
    ASSERT_TRUE(other);
    EXPECT_FALSE(Database::open(main, std::string("p\0w", 3), *other, &why));
    EXPECT_EQ(why, OpenFailure::Failed);
}

} // namespace
