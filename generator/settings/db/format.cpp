// SPDX-License-Identifier: GPL-3.0-or-later
#include "format.h"

#include <sodium.h>

#include <cstring>

namespace amor::db {

namespace {

constexpr char kMainMagic[8] = {'A', 'M', 'O', 'R', 'D', 'B', 'M', 'N'};
constexpr char kCompanionMagic[8] = {'A', 'M', 'O', 'R', 'D', 'B', 'E', 'D'};
constexpr quint16 kVersion = 1;
constexpr quint8 kByteSetType = 1;

bool SodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Little-endian writer and a reader that never runs past its end.
void PutU8(QByteArray &out, quint8 v) { out.append(char(v)); }
void PutU16(QByteArray &out, quint16 v)
{
    for (int i = 0; i < 2; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}
void PutU32(QByteArray &out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}
void PutU64(QByteArray &out, quint64 v)
{
    for (int i = 0; i < 8; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}
template <size_t N>
void PutBytes(QByteArray &out, const std::array<unsigned char, N> &a)
{
    out.append(reinterpret_cast<const char *>(a.data()), qsizetype(N));
}

class Reader {
public:
    Reader(const char *data, qsizetype size) : p_(reinterpret_cast<const unsigned char *>(data)), left_(size) {}
    bool u8(quint8 *v) { return take(1) && (*v = at_[0], true); }
    bool u16(quint16 *v)
    {
        if (!take(2))
            return false;
        *v = quint16(at_[0] | (at_[1] << 8));
        return true;
    }
    bool u32(quint32 *v)
    {
        if (!take(4))
            return false;
        *v = quint32(at_[0]) | (quint32(at_[1]) << 8) | (quint32(at_[2]) << 16) | (quint32(at_[3]) << 24);
        return true;
    }
    bool u64(quint64 *v)
    {
        if (!take(8))
            return false;
        *v = 0;
        for (int i = 7; i >= 0; --i)
            *v = (*v << 8) | at_[i];
        return true;
    }
    template <size_t N>
    bool bytes(std::array<unsigned char, N> *a)
    {
        if (!take(qsizetype(N)))
            return false;
        std::memcpy(a->data(), at_, N);
        return true;
    }
    bool raw(qsizetype n, const unsigned char **where)
    {
        if (!take(n))
            return false;
        *where = at_;
        return true;
    }
    qsizetype left() const { return left_; }

private:
    bool take(qsizetype n)
    {
        if (n < 0 || n > left_)
            return false;
        at_ = p_;
        p_ += n;
        left_ -= n;
        return true;
    }
    const unsigned char *p_;
    const unsigned char *at_ = nullptr;
    qsizetype left_;
};

template <size_t N>
void RandomFill(std::array<unsigned char, N> *a)
{
    randombytes_buf(a->data(), N);
}

// Seals plain with key; ad is the file's header, nonce is in it.
QByteArray Seal(const QByteArray &plain, const QByteArray &ad, const unsigned char *nonce, const Key &key)
{
    QByteArray out(plain.size() + kTagSize, Qt::Uninitialized);
    unsigned long long outLen = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        reinterpret_cast<unsigned char *>(out.data()), &outLen,
        reinterpret_cast<const unsigned char *>(plain.constData()), quint64(plain.size()),
        reinterpret_cast<const unsigned char *>(ad.constData()), quint64(ad.size()), nullptr, nonce,
        key.bytes.data());
    out.truncate(qsizetype(outLen));
    return out;
}

bool Unseal(const unsigned char *sealed, qsizetype sealedLen, const char *ad, qsizetype adLen,
            const unsigned char *nonce, const Key &key, QByteArray *plain)
{
    if (sealedLen < kTagSize)
        return false;
    QByteArray out(sealedLen - kTagSize, Qt::Uninitialized);
    unsigned long long outLen = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char *>(out.data()), &outLen,
                                                   nullptr, sealed, quint64(sealedLen),
                                                   reinterpret_cast<const unsigned char *>(ad), quint64(adLen),
                                                   nonce, key.bytes.data())
        != 0)
        return false;
    out.truncate(qsizetype(outLen));
    *plain = out;
    return true;
}

bool KdfInRange(const KdfParams &kdf)
{
    return kdf.opsLimit >= crypto_pwhash_OPSLIMIT_MIN && kdf.opsLimit <= kMaxOpsLimit
        && quint64(kdf.memLimitKiB) * 1024 >= crypto_pwhash_MEMLIMIT_MIN && kdf.memLimitKiB <= kMaxMemLimitKiB;
}

struct CompanionInfo {
    PairId pairId{};
    quint64 generation = 0;
    std::array<unsigned char, kNonceSize> nonce{};
};

} // namespace

Key::~Key() { sodium_memzero(bytes.data(), bytes.size()); }

const char *ReadErrorName(ReadError e)
{
    switch (e) {
    case ReadError::None: return "none";
    case ReadError::NotOurs: return "not a database file";
    case ReadError::KdfLimits: return "key derivation limits out of range";
    case ReadError::KeyFailed: return "key derivation failed";
    case ReadError::MainSeal: return "main file does not open (wrong password or damaged)";
    case ReadError::PairMismatch: return "companion file belongs to another pair";
    case ReadError::CompanionSeal: return "companion file does not open (damaged)";
    case ReadError::Catalog: return "catalog malformed";
    }
    return "?";
}

bool DeriveKey(const QByteArray &password, const Salt &salt, const KdfParams &kdf, Key *key)
{
    if (!SodiumReady() || !KdfInRange(kdf))
        return false;
    return crypto_pwhash(key->bytes.data(), key->bytes.size(), password.constData(), quint64(password.size()),
                         salt.data(), kdf.opsLimit, size_t(kdf.memLimitKiB) * 1024, crypto_pwhash_ALG_ARGON2ID13)
        == 0;
}

QByteArray EncodeCatalog(const Contents &contents, QByteArray *values)
{
    QByteArray cat;
    values->clear();
    PutU16(cat, quint16(contents.fields.size()));
    for (const QString &name : contents.fields) {
        const QByteArray utf8 = name.toUtf8();
        PutU8(cat, kByteSetType);
        PutU8(cat, quint8(utf8.size()));
        cat.append(utf8);
    }
    qsizetype total = 0;
    for (const auto &rec : contents.records)
        for (const QByteArray &v : rec)
            total += v.size();
    PutU32(cat, quint32(contents.records.size()));
    PutU32(cat, quint32(total));
    values->reserve(total);
    for (const auto &rec : contents.records) {
        for (const QByteArray &v : rec) {
            PutU32(cat, quint32(values->size()));
            PutU32(cat, quint32(v.size()));
            values->append(v);
        }
    }
    return cat;
}

bool DecodeCatalog(const QByteArray &catalog, const QByteArray &values, Contents *contents)
{
    Reader r(catalog.constData(), catalog.size());
    quint16 fieldCount = 0;
    if (!r.u16(&fieldCount) || fieldCount < 1 || fieldCount > kMaxFields)
        return false;
    Contents out;
    for (int i = 0; i < fieldCount; ++i) {
        quint8 type = 0, len = 0;
        const unsigned char *name = nullptr;
        if (!r.u8(&type) || type != kByteSetType || !r.u8(&len) || len == 0 || !r.raw(len, &name))
            return false;
        QString s = QString::fromUtf8(reinterpret_cast<const char *>(name), len);
        // Names are unique and round-trip exactly (no invalid UTF-8).
        if (s.toUtf8() != QByteArray(reinterpret_cast<const char *>(name), len) || out.fields.contains(s))
            return false;
        out.fields.append(s);
    }
    quint32 recordCount = 0, valuesSize = 0;
    if (!r.u32(&recordCount) || recordCount > kMaxRecords || !r.u32(&valuesSize))
        return false;
    if (qsizetype(valuesSize) != values.size())
        return false;
    // The whole rest is the value table: its size is known before anything is built.
    const quint64 tableBytes = quint64(recordCount) * fieldCount * 8;
    if (tableBytes != quint64(r.left()))
        return false;
    out.records.reserve(recordCount);
    for (quint32 rec = 0; rec < recordCount; ++rec) {
        QList<QByteArray> row;
        row.reserve(fieldCount);
        for (int f = 0; f < fieldCount; ++f) {
            quint32 offset = 0, len = 0;
            if (!r.u32(&offset) || !r.u32(&len))
                return false;
            if (quint64(offset) + len > quint64(values.size()))
                return false;
            row.append(values.mid(offset, len));
        }
        out.records.append(row);
    }
    *contents = std::move(out);
    return true;
}

SealedPair SealPair(const Contents &contents, const Key &key, const Salt &salt, const KdfParams &kdf,
                    quint64 generation)
{
    QByteArray values;
    const QByteArray catalog = EncodeCatalog(contents, &values);
    return SealEncoded(catalog, values, key, salt, kdf, generation);
}

SealedPair SealEncoded(const QByteArray &catalog, const QByteArray &values, const Key &key, const Salt &salt,
                       const KdfParams &kdf, quint64 generation)
{
    SealedPair pair;
    if (!SodiumReady())
        return pair;

    PairId pairId;
    RandomFill(&pairId);
    std::array<unsigned char, kNonceSize> mainNonce, compNonce;
    RandomFill(&mainNonce);
    RandomFill(&compNonce);

    QByteArray compHeader(kCompanionMagic, sizeof kCompanionMagic);
    PutU16(compHeader, kVersion);
    PutU16(compHeader, 0);
    PutBytes(compHeader, pairId);
    PutU64(compHeader, generation);
    PutBytes(compHeader, compNonce);
    PutU32(compHeader, quint32(values.size() + kTagSize));
    pair.companion = compHeader + Seal(values, compHeader, compNonce.data(), key);

    QByteArray mainHeader(kMainMagic, sizeof kMainMagic);
    PutU16(mainHeader, kVersion);
    PutU16(mainHeader, 0);
    PutU32(mainHeader, kdf.opsLimit);
    PutU32(mainHeader, kdf.memLimitKiB);
    PutBytes(mainHeader, salt);
    PutBytes(mainHeader, pairId);
    PutU64(mainHeader, generation);
    PutBytes(mainHeader, mainNonce);
    PutU32(mainHeader, quint32(catalog.size() + kTagSize));
    pair.main = mainHeader + Seal(catalog, mainHeader, mainNonce.data(), key);
    return pair;
}

namespace {

// Header fields plus where the sealed part lies; false when it is not our file.
ReadError ParseMain(const QByteArray &main, MainInfo *info, std::array<unsigned char, kNonceSize> *nonce)
{
    if (main.size() < kMainHeaderSize + kTagSize || main.size() > kMaxMainFileSize)
        return ReadError::NotOurs;
    Reader r(main.constData(), main.size());
    const unsigned char *magic = nullptr;
    quint16 version = 0, reserved = 0;
    quint32 sealedLen = 0;
    MainInfo in;
    if (!r.raw(8, &magic) || std::memcmp(magic, kMainMagic, 8) != 0 || !r.u16(&version) || version != kVersion
        || !r.u16(&reserved) || reserved != 0 || !r.u32(&in.kdf.opsLimit) || !r.u32(&in.kdf.memLimitKiB)
        || !r.bytes(&in.salt) || !r.bytes(&in.pairId) || !r.u64(&in.generation) || !r.bytes(nonce)
        || !r.u32(&sealedLen) || qsizetype(sealedLen) != r.left())
        return ReadError::NotOurs;
    if (!KdfInRange(in.kdf))
        return ReadError::KdfLimits;
    *info = in;
    return ReadError::None;
}

ReadError ParseCompanion(const QByteArray &comp, CompanionInfo *info)
{
    if (comp.size() < kCompanionHeaderSize + kTagSize || comp.size() > kMaxCompanionFileSize)
        return ReadError::NotOurs;
    Reader r(comp.constData(), comp.size());
    const unsigned char *magic = nullptr;
    quint16 version = 0, reserved = 0;
    quint32 sealedLen = 0;
    CompanionInfo in;
    if (!r.raw(8, &magic) || std::memcmp(magic, kCompanionMagic, 8) != 0 || !r.u16(&version)
        || version != kVersion || !r.u16(&reserved) || reserved != 0 || !r.bytes(&in.pairId)
        || !r.u64(&in.generation) || !r.bytes(&in.nonce) || !r.u32(&sealedLen) || qsizetype(sealedLen) != r.left())
        return ReadError::NotOurs;
    *info = in;
    return ReadError::None;
}

} // namespace

ReadError ReadMainHeader(const QByteArray &main, MainInfo *info)
{
    std::array<unsigned char, kNonceSize> nonce;
    return ParseMain(main, info, &nonce);
}

ReadError OpenPair(const QByteArray &main, const QByteArray &companion, const KeyDeriver &deriveKey,
                   Contents *contents, MainInfo *infoOut, Key *keyOut)
{
    if (!SodiumReady())
        return ReadError::KeyFailed;
    MainInfo info;
    std::array<unsigned char, kNonceSize> mainNonce;
    if (ReadError e = ParseMain(main, &info, &mainNonce); e != ReadError::None)
        return e;
    CompanionInfo comp;
    if (ReadError e = ParseCompanion(companion, &comp); e != ReadError::None)
        return e;

    Key key;
    if (!deriveKey(info.salt, info.kdf, &key))
        return ReadError::KeyFailed;
    QByteArray catalog, values;
    const auto *mainBytes = reinterpret_cast<const unsigned char *>(main.constData());
    if (!Unseal(mainBytes + kMainHeaderSize, main.size() - kMainHeaderSize, main.constData(), kMainHeaderSize,
                mainNonce.data(), key, &catalog))
        return ReadError::MainSeal;
    // Both headers are authenticated only once their seals open; the pair id is
    // compared after the main seal so a wrong password reads as such.
    if (comp.pairId != info.pairId || comp.generation != info.generation)
        return ReadError::PairMismatch;
    const auto *compBytes = reinterpret_cast<const unsigned char *>(companion.constData());
    if (!Unseal(compBytes + kCompanionHeaderSize, companion.size() - kCompanionHeaderSize, companion.constData(),
                kCompanionHeaderSize, comp.nonce.data(), key, &values))
        return ReadError::CompanionSeal;
    Contents decoded;
    if (!DecodeCatalog(catalog, values, &decoded))
        return ReadError::Catalog;
    *contents = std::move(decoded);
    if (infoOut)
        *infoOut = info;
    if (keyOut)
        *keyOut = key;
    return ReadError::None;
}

} // namespace amor::db
