// SPDX-License-Identifier: GPL-3.0-or-later
// The two-file database engine: round trip, password, locking and the bounds of
// the catalog reader.
#include "db/database.h"
#include "generator/settings/db/format.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

using namespace amor::db;

namespace {

// Returns an empty array when the file cannot be opened, so a missing half compares equal to an
// empty one instead of failing the test here.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets a fresh temporary folder and holds that folder's lock for its whole run. Members
// are destroyed in reverse order, so lock_ is released before dir_ removes the folder.
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An assertion in SetUp ends the test before any body runs, so the tests can rely on a
        // valid folder and a held lock.
        ASSERT_TRUE(dir_.isValid());
        auto lock = FolderLock::tryAcquire(dir_.path());
        ASSERT_TRUE(lock);
        // tryAcquire yields a result holding a std::unique_ptr<FolderLock>; it is moved into lock_
        // so that every Database call below can borrow *lock_.
        lock_ = std::move(*lock);
    }
    // Only the main file is named here; its companion's name is always derived through
    // Database::companionPath.
    QString path() const { return dir_.filePath(QStringLiteral("bak.qy")); }

    // A committed database with two fields and two records, values chosen to
    // include zero bytes, an empty value and bytes >= 0x80.
    Contents makeSample(const QByteArray &password)
    {
        auto db = Database::create(path(), {QStringLiteral("甲"), QStringLiteral("乙")}, *lock_);
        EXPECT_TRUE(db);
        db->setPassword(password);
        db->appendRecord();
        db->appendRecord();
        // The explicit length keeps the embedded zero byte; QByteArray("a\0b") alone would stop at
        // the zero and store just "a".
        EXPECT_TRUE(db->setValue(0, QStringLiteral("甲"), QByteArray("a\0b", 3)));
        EXPECT_TRUE(db->setValue(1, QStringLiteral("乙"), QByteArray("\xff\x80\r\n", 4)));
        // Only records 0 and 1 exist after two appendRecord calls, so index 2 is refused; the next
        // line refuses a field name not given to create.
        EXPECT_FALSE(db->setValue(2, QStringLiteral("甲"), "x"));
        EXPECT_FALSE(db->setValue(0, QStringLiteral("丙"), "x"));
        const auto committed = db->commit();
        EXPECT_TRUE(committed) << (committed ? "" : committed.error().toStdString());
        // The sample is taken from the open database after commit, so tests compare what was
        // written against what a later open reads back.
        return db->contents();
    }

    QTemporaryDir dir_;
    std::unique_ptr<FolderLock> lock_;
};

TEST_F(DatabaseTest, CommittedContentsReopenOnlyWithTheirPassword)
{
    const Contents written = makeSample("pw");
    EXPECT_TRUE(QFile::exists(dir_.filePath(QStringLiteral("bak.qy"))));
    EXPECT_TRUE(QFile::exists(dir_.filePath(QStringLiteral("bak.EDT"))));
    // A commit leaves exactly the main file and its companion in the folder, with no temporary
    // files.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files).size(), 2); // no leftovers

    auto opened = Database::open(path(), "pw", *lock_);
    ASSERT_TRUE(opened);
    auto &db = *opened;
    EXPECT_EQ(db->contents(), written);
    EXPECT_EQ(db->value(0, QStringLiteral("甲")), QByteArray("a\0b", 3));
    // A field never set in a record reads back as an empty array.
    EXPECT_EQ(db->value(0, QStringLiteral("乙")), QByteArray());
    EXPECT_EQ(db->recordCount(), 2);

    // An empty password, one differing only in case and one with an extra zero byte are each
    // refused as Damaged. The open reports a wrong password exactly as it reports a broken file.
    for (const QByteArray &wrong : {QByteArray(), QByteArray("pW"), QByteArray("pw\0", 3)}) {
        const auto refused = Database::open(path(), wrong, *lock_);
        ASSERT_FALSE(refused);
        // The password is printed in hex because it may hold a zero byte.
        EXPECT_EQ(refused.error(), OpenFailure::Damaged) << wrong.toHex().toStdString();
    }
}

TEST_F(DatabaseTest, EveryCommitMakesANewPairThatOldHalvesDoNotMatch)
{
    makeSample("pw");
    const QByteArray oldMain = ReadAll(path());
    const QByteArray oldComp = ReadAll(Database::companionPath(path()));
    {
        auto opened = Database::open(path(), "pw", *lock_);
        ASSERT_TRUE(opened);
        auto &db = *opened;
        db->setValue(0, QStringLiteral("甲"), "new");
        ASSERT_TRUE(db->commit());
    }
    const QByteArray newMain = ReadAll(path());
    const QByteArray newComp = ReadAll(Database::companionPath(path()));
    // OpenPair takes the key derivation as a callback; this one always derives from the password
    // "pw" with the salt and parameters the pair carries.
    const KeyDeriver derive = [](const Salt &salt, const KdfParams &kdf, Key *key) {
        return DeriveKey("pw", salt, kdf, key);
    };
    Contents c;
    // Both complete pairs open, the old one included. Crossing halves of different commits is a
    // PairMismatch, and swapping the two files' roles is NotOurs.
    EXPECT_EQ(OpenPair(newMain, newComp, derive, &c), ReadError::None);
    EXPECT_EQ(OpenPair(oldMain, oldComp, derive, &c), ReadError::None);
    EXPECT_EQ(OpenPair(newMain, oldComp, derive, &c), ReadError::PairMismatch);
    EXPECT_EQ(OpenPair(oldMain, newComp, derive, &c), ReadError::PairMismatch);
    EXPECT_EQ(OpenPair(newComp, newMain, derive, &c), ReadError::NotOurs);
}

TEST_F(DatabaseTest, TheCompanionIsNamedAfterTheMainFile)
{
    EXPECT_EQ(Database::companionPath(QStringLiteral("/a/bak.qy")), QStringLiteral("/a/bak.EDT"));
    // Only a dot in the file name counts. "store" has none, so ".EDT" is appended and the dot in
    // the folder name is left alone.
    EXPECT_EQ(Database::companionPath(QStringLiteral("/a.b/store")), QStringLiteral("/a.b/store.EDT"));
}

TEST_F(DatabaseTest, OpeningNeedsTheLockOfTheDatabasesFolder)
{
    makeSample("pw");
    // A second lock on the same folder is refused, in this process as in another.
    const auto second = FolderLock::tryAcquire(dir_.path());
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), FolderLock::Failure::Busy);
    // The child reports through its exit code, since a gtest failure in a forked child would not
    // reach the parent. _exit skips the parent's exit handlers and destructors.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const auto r = FolderLock::tryAcquire(dir_.path());
        _exit(!r && r.error() == FolderLock::Failure::Busy ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The lock of another folder does not open this database.
    QTemporaryDir other;
    auto otherLock = FolderLock::tryAcquire(other.path());
    ASSERT_TRUE(otherLock);
    // A valid lock on the wrong folder gives Failed, not Damaged, and the next line shows create
    // is refused the same way.
    const auto refused = Database::open(path(), "pw", **otherLock);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), OpenFailure::Failed);
    EXPECT_FALSE(Database::create(path(), {QStringLiteral("f")}, **otherLock));

    // Released with its owner.
    lock_.reset();
    EXPECT_TRUE(FolderLock::tryAcquire(dir_.path()));
}

// --- The catalog reader, fed malformed catalogs -----------------------------------

QByteArray Le32(quint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); }
// Copies v's bytes in host order; the malformed catalogs below are built as little-endian, which
// this matches on little-endian hosts.
QByteArray Le16(quint16 v) { return QByteArray(reinterpret_cast<const char *>(&v), 2); }

// One malformed input: a name for reports, the catalog bytes and the values blob they refer to.
struct CatalogCase {
    const char *name;
    QByteArray catalog;
    QByteArray values;
};
// Lets gtest show the case name instead of dumping the raw byte arrays of a failing parameter.
void PrintTo(const CatalogCase &c, std::ostream *os) { *os << c.name; }

class BadCatalog : public ::testing::TestWithParam<CatalogCase> {};

TEST_P(BadCatalog, IsRefusedWithoutTouchingTheOutput)
{
    // The output is preloaded with a sentinel field so the test can check that a refused catalog
    // leaves it unchanged.
    Contents out;
    out.fields = {QStringLiteral("untouched")};
    EXPECT_FALSE(DecodeCatalog(GetParam().catalog, GetParam().values, &out));
    EXPECT_EQ(out.fields, QStringList{QStringLiteral("untouched")});
}

// One field "f", then recordCount, valuesSize and the table.
QByteArray OneField() { return Le16(1) + QByteArray("\x01\x01" "f", 3); }

// Layout as the cases build it: a u16 field count, then per field a type byte (1 is the accepted
// type), a name-length byte and the name. Then come a u32 record count, a u32 values size and, per
// record, a u32 offset and u32 length. "value past the end" has offset 2 plus length 3, which is
// 5, past the 4 bytes of "abcd". "offset wraps" has 0xffffffff plus 2, which wraps to 1 in 32
// bits. "trailing bytes" adds one "x" after a complete table.
INSTANTIATE_TEST_SUITE_P(
    Catalogs, BadCatalog,
    ::testing::Values(
        CatalogCase{"empty", QByteArray(), QByteArray()},
        CatalogCase{"no fields", Le16(0) + Le32(0) + Le32(0), QByteArray()},
        CatalogCase{"too many fields", Le16(65) + QByteArray(65 * 3, '\x01'), QByteArray()},
        CatalogCase{"unknown field type", Le16(1) + QByteArray("\x02\x01" "f", 3) + Le32(0) + Le32(0), QByteArray()},
        CatalogCase{"name runs past the end", Le16(1) + QByteArray("\x01\x09" "f", 3), QByteArray()},
        CatalogCase{"invalid UTF-8 name", Le16(1) + QByteArray("\x01\x01\xff", 3) + Le32(0) + Le32(0), QByteArray()},
        CatalogCase{"duplicate names", Le16(2) + QByteArray("\x01\x01" "f\x01\x01" "f", 6) + Le32(0) + Le32(0),
                    QByteArray()},
        CatalogCase{"huge record count", OneField() + Le32(0xffffffffu) + Le32(0), QByteArray()},
        CatalogCase{"record count beyond the table", OneField() + Le32(3) + Le32(0) + Le32(0) + Le32(0),
                    QByteArray()},
        CatalogCase{"values size differs", OneField() + Le32(0) + Le32(1), QByteArray()},
        CatalogCase{"value past the end", OneField() + Le32(1) + Le32(4) + Le32(2) + Le32(3), QByteArray("abcd")},
        CatalogCase{"offset wraps", OneField() + Le32(1) + Le32(4) + Le32(0xffffffffu) + Le32(2), QByteArray("abcd")},
        CatalogCase{"trailing bytes", OneField() + Le32(1) + Le32(4) + Le32(0) + Le32(4) + "x", QByteArray("abcd")}));

TEST(Catalog, RoundTripsRecordsAndEmptyTables)
{
    // One table with fields but no records and one with records holding an empty value and zero
    // bytes both survive encode then decode.
    for (const Contents &c : {Contents{{QStringLiteral("一"), QStringLiteral("二")}, {}},
                              Contents{{QStringLiteral("一"), QStringLiteral("二")},
                                       {{QByteArray("x"), QByteArray()}, {QByteArray(3, '\0'), QByteArray("yz")}}}}) {
        QByteArray values;
        // EncodeCatalog returns the catalog and writes the value bytes it points into through the
        // second argument.
        const QByteArray catalog = EncodeCatalog(c, &values);
        Contents back;
        ASSERT_TRUE(DecodeCatalog(catalog, values, &back));
        EXPECT_EQ(back, c);
    }
}

} // namespace
