// SPDX-License-Identifier: GPL-3.0-or-later
#include "format.h"

#include "gb18030.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>

namespace amor::store {

namespace {

// Each magic is compared byte for byte at the start of its file, and the two differ in their last
// two bytes, so a main file given as the companion (or the reverse) fails with NotOurs.
constexpr char kMainMagic[8] = {'A', 'M', 'O', 'R', 'D', 'B', 'M', 'N'};
constexpr char kCompanionMagic[8] = {'A', 'M', 'O', 'R', 'D', 'B', 'E', 'D'};
// Both headers carry this version followed by a zero reserved u16, and the parsers reject any
// other value of either as NotOurs.
constexpr std::uint16_t kVersion = 1;
// The only field type that EncodeCatalog writes and the only one that DecodeCatalog accepts.
constexpr std::uint8_t kByteSetType = 1;

// The static is initialised once, on the first call. A failed sodium_init is cached, so every
// later seal, open or derivation also fails.
bool SodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Little-endian writer and a reader that never runs past its end.
void PutU8(Bytes &out, std::uint8_t v) { out += char(v); }
// Least significant byte first: 0x0102 is written as 02 01. The readers in Reader assemble values
// in the same order.
void PutU16(Bytes &out, std::uint16_t v)
{
    for (int i = 0; i < 2; ++i)
        out += char((v >> (8 * i)) & 0xff);
}
void PutU32(Bytes &out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += char((v >> (8 * i)) & 0xff);
}
void PutU64(Bytes &out, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out += char((v >> (8 * i)) & 0xff);
}
template <size_t N>
void PutBytes(Bytes &out, const std::array<unsigned char, N> &a)
{
    out.append(reinterpret_cast<const char *>(a.data()), N);
}

// Each read first calls take(), which checks the length against the bytes left. A failed read
// moves nothing and leaves its output untouched. A successful one leaves at_ on the run it just
// consumed.
class Reader {
public:
    Reader(const char *data, std::ptrdiff_t size) : p_(reinterpret_cast<const unsigned char *>(data)), left_(size) {}
    // The comma expression assigns *v only after take() succeeded and then yields true.
    bool u8(std::uint8_t *v) { return take(1) && (*v = at_[0], true); }
    bool u16(std::uint16_t *v)
    {
        if (!take(2))
            return false;
        *v = std::uint16_t(at_[0] | (at_[1] << 8));
        return true;
    }
    bool u32(std::uint32_t *v)
    {
        if (!take(4))
            return false;
        *v = std::uint32_t(at_[0]) | (std::uint32_t(at_[1]) << 8) | (std::uint32_t(at_[2]) << 16) | (std::uint32_t(at_[3]) << 24);
        return true;
    }
    bool u64(std::uint64_t *v)
    {
        if (!take(8))
            return false;
        *v = 0;
        // Builds the value from the highest byte down, so the bytes 01 00 00 00 00 00 00 00 read
        // as 1.
        for (int i = 7; i >= 0; --i)
            *v = (*v << 8) | at_[i];
        return true;
    }
    template <size_t N>
    bool bytes(std::array<unsigned char, N> *a)
    {
        if (!take(std::ptrdiff_t(N)))
            return false;
        std::memcpy(a->data(), at_, N);
        return true;
    }
    // The pointer points into the caller's buffer and is only valid as long as that buffer lives.
    bool raw(std::ptrdiff_t n, const unsigned char **where)
    {
        if (!take(n))
            return false;
        *where = at_;
        return true;
    }
    std::ptrdiff_t left() const { return left_; }

private:
    // A negative n is refused as well as one beyond the end, so a length computed from bad input
    // can never move the cursor backwards.
    bool take(std::ptrdiff_t n)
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
    std::ptrdiff_t left_;
};

template <size_t N>
void RandomFill(std::array<unsigned char, N> *a)
{
    randombytes_buf(a->data(), N);
}

// Seals plain with key; ad is the file's header, nonce is in it.
Bytes Seal(const Bytes &plain, const Bytes &ad, const unsigned char *nonce, const Key &key)
{
    // Combined mode appends the tag to the ciphertext, so a 100-byte catalog seals to 116 bytes.
    // The header passed as ad is authenticated but not encrypted, so changing any header byte
    // makes Unseal fail.
    Bytes out(plain.size() + kTagSize, '\0');
    unsigned long long outLen = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        reinterpret_cast<unsigned char *>(out.data()), &outLen,
        reinterpret_cast<const unsigned char *>(plain.data()), std::uint64_t(plain.size()),
        reinterpret_cast<const unsigned char *>(ad.data()), std::uint64_t(ad.size()), nullptr, nonce,
        key.bytes.data());
    out.resize(std::size_t(outLen));
    return out;
}

bool Unseal(const unsigned char *sealed, std::ptrdiff_t sealedLen, const char *ad, std::ptrdiff_t adLen,
            const unsigned char *nonce, const Key &key, Bytes *plain)
{
    // Anything shorter than a tag cannot hold one. On every failure *plain is left as it was.
    if (sealedLen < kTagSize)
        return false;
    Bytes out(std::size_t(sealedLen - kTagSize), '\0');
    unsigned long long outLen = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char *>(out.data()), &outLen,
                                                   nullptr, sealed, std::uint64_t(sealedLen),
                                                   reinterpret_cast<const unsigned char *>(ad), std::uint64_t(adLen),
                                                   nonce, key.bytes.data())
        != 0)
        return false;
    out.resize(std::size_t(outLen));
    *plain = std::move(out);
    return true;
}

// The memory limit is multiplied in 64 bits so that a huge KiB value cannot wrap. The default of
// 16384 KiB (16 MiB) lies inside the range, and 65537 KiB does not.
bool KdfInRange(const KdfParams &kdf)
{
    return kdf.opsLimit >= crypto_pwhash_OPSLIMIT_MIN && kdf.opsLimit <= kMaxOpsLimit
        && std::uint64_t(kdf.memLimitKiB) * 1024 >= crypto_pwhash_MEMLIMIT_MIN && kdf.memLimitKiB <= kMaxMemLimitKiB;
}

// The companion header has no salt or limits: its key is always the one derived from the main
// header.
struct CompanionInfo {
    PairId pairId{};
    std::uint64_t generation = 0;
    std::array<unsigned char, kNonceSize> nonce{};
};

} // namespace

// Copies are allowed, and each copy wipes its own bytes when it is destroyed.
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

// Refuses out-of-range limits before hashing. The KiB limit is turned into bytes for
// crypto_pwhash, and only its return value of 0 counts as success.
bool DeriveKey(std::string_view password, const Salt &salt, const KdfParams &kdf, Key *key)
{
    if (!SodiumReady() || !KdfInRange(kdf))
        return false;
    return crypto_pwhash(key->bytes.data(), key->bytes.size(), password.data(), std::uint64_t(password.size()),
                         salt.data(), kdf.opsLimit, size_t(kdf.memLimitKiB) * 1024, crypto_pwhash_ALG_ARGON2ID13)
        == 0;
}

// Layout: a u16 field count, then for each field a type byte, a one-byte name length and the name.
// Then a u32 record count, a u32 values size, and for each record and field a u32 offset and a u32
// length into the values. Values are concatenated record by record: two one-field records "ab" and
// "c" give the entries (0,2),(2,1) and the values "abc".
Bytes EncodeCatalog(const Contents &contents, Bytes *values)
{
    Bytes cat;
    values->clear();
    PutU16(cat, std::uint16_t(contents.fields.size()));
    for (const std::string &utf8 : contents.fields) {
        PutU8(cat, kByteSetType);
        PutU8(cat, std::uint8_t(utf8.size()));
        cat += utf8;
    }
    // The total is counted first so that the header can state the values size and the buffer can
    // be reserved once.
    std::size_t total = 0;
    for (const auto &rec : contents.records)
        for (const Bytes &v : rec)
            total += v.size();
    PutU32(cat, std::uint32_t(contents.records.size()));
    PutU32(cat, std::uint32_t(total));
    values->reserve(total);
    for (const auto &rec : contents.records) {
        for (const Bytes &v : rec) {
            PutU32(cat, std::uint32_t(values->size()));
            PutU32(cat, std::uint32_t(v.size()));
            *values += v;
        }
    }
    return cat;
}

// Everything is built in a local Contents, and *contents is assigned only after the whole catalog
// has been checked.
bool DecodeCatalog(const Bytes &catalog, const Bytes &values, Contents *contents)
{
    Reader r(catalog.data(), std::ptrdiff_t(catalog.size()));
    std::uint16_t fieldCount = 0;
    // At least one and at most kMaxFields fields.
    if (!r.u16(&fieldCount) || fieldCount < 1 || fieldCount > kMaxFields)
        return false;
    Contents out;
    for (int i = 0; i < fieldCount; ++i) {
        std::uint8_t type = 0, len = 0;
        const unsigned char *name = nullptr;
        // A name must have a nonzero length and the byte-set type.
        if (!r.u8(&type) || type != kByteSetType || !r.u8(&len) || len == 0 || !r.raw(len, &name))
            return false;
        std::string s(reinterpret_cast<const char *>(name), len);
        // Names are unique and valid UTF-8 (they round-trip exactly through any string type).
        if (!IsValidUtf8(s) || std::find(out.fields.begin(), out.fields.end(), s) != out.fields.end())
            return false;
        out.fields.push_back(std::move(s));
    }
    std::uint32_t recordCount = 0, valuesSize = 0;
    if (!r.u32(&recordCount) || recordCount > kMaxRecords || !r.u32(&valuesSize))
        return false;
    // The stated values size must equal the opened companion's plaintext exactly.
    if (std::size_t(valuesSize) != values.size())
        return false;
    // The whole rest is the value table: its size is known before anything is built.
    const std::uint64_t tableBytes = std::uint64_t(recordCount) * fieldCount * 8;
    // The remaining bytes must be exactly the value table, with no extra and no missing bytes.
    // With at most 65536 records of 64 fields it is at most 32 MiB, computed in 64 bits. For
    // example, 3 records of 2 fields need 48 bytes. Because of this check, the reserve below is
    // bounded by bytes actually present.
    if (tableBytes != std::uint64_t(r.left()))
        return false;
    out.records.reserve(recordCount);
    for (std::uint32_t rec = 0; rec < recordCount; ++rec) {
        std::vector<Bytes> row;
        row.reserve(fieldCount);
        for (int f = 0; f < fieldCount; ++f) {
            std::uint32_t offset = 0, len = 0;
            if (!r.u32(&offset) || !r.u32(&len))
                return false;
            // Added in 64 bits so that offset plus length cannot wrap. Any range inside the values
            // is accepted, overlapping or not, so the decoded Contents may re-encode to different
            // bytes.
            if (std::uint64_t(offset) + len > std::uint64_t(values.size()))
                return false;
            row.push_back(values.substr(offset, len));
        }
        out.records.push_back(std::move(row));
    }
    *contents = std::move(out);
    return true;
}

SealedPair SealPair(const Contents &contents, const Key &key, const Salt &salt, const KdfParams &kdf,
                    std::uint64_t generation)
{
    Bytes values;
    const Bytes catalog = EncodeCatalog(contents, &values);
    return SealEncoded(catalog, values, key, salt, kdf, generation);
}

// Returns an empty pair when sodium is unavailable, and ParseMain rejects an empty pair as
// NotOurs. The pair id and both nonces are new on every call, so sealing the same contents twice
// gives different files.
SealedPair SealEncoded(const Bytes &catalog, const Bytes &values, const Key &key, const Salt &salt,
                       const KdfParams &kdf, std::uint64_t generation)
{
    SealedPair pair;
    if (!SodiumReady())
        return pair;

    PairId pairId;
    RandomFill(&pairId);
    std::array<unsigned char, kNonceSize> mainNonce, compNonce;
    RandomFill(&mainNonce);
    RandomFill(&compNonce);

    // Companion header: magic 8, version 2, reserved 2, pair id 16, generation 8, nonce 24 and
    // sealed length 4, which is 64 bytes, kCompanionHeaderSize.
    Bytes compHeader(kCompanionMagic, sizeof kCompanionMagic);
    PutU16(compHeader, kVersion);
    PutU16(compHeader, 0);
    PutBytes(compHeader, pairId);
    PutU64(compHeader, generation);
    PutBytes(compHeader, compNonce);
    PutU32(compHeader, std::uint32_t(values.size() + kTagSize));
    pair.companion = compHeader + Seal(values, compHeader, compNonce.data(), key);

    // Main header: magic 8, version 2, reserved 2, two limits of 4, salt 16, pair id 16,
    // generation 8, nonce 24 and sealed length 4, which is 88 bytes, kMainHeaderSize.
    Bytes mainHeader(kMainMagic, sizeof kMainMagic);
    PutU16(mainHeader, kVersion);
    PutU16(mainHeader, 0);
    PutU32(mainHeader, kdf.opsLimit);
    PutU32(mainHeader, kdf.memLimitKiB);
    PutBytes(mainHeader, salt);
    PutBytes(mainHeader, pairId);
    PutU64(mainHeader, generation);
    PutBytes(mainHeader, mainNonce);
    PutU32(mainHeader, std::uint32_t(catalog.size() + kTagSize));
    pair.main = mainHeader + Seal(catalog, mainHeader, mainNonce.data(), key);
    return pair;
}

namespace {

// Header fields plus where the sealed part lies; false when it is not our file.
ReadError ParseMain(const Bytes &main, MainInfo *info, std::array<unsigned char, kNonceSize> *nonce)
{
    // Sizes are checked before parsing: at least a header and a tag, at most 1 MiB.
    if (main.size() < std::size_t(kMainHeaderSize + kTagSize) || std::int64_t(main.size()) > kMaxMainFileSize)
        return ReadError::NotOurs;
    Reader r(main.data(), std::ptrdiff_t(main.size()));
    const unsigned char *magic = nullptr;
    std::uint16_t version = 0, reserved = 0;
    std::uint32_t sealedLen = 0;
    MainInfo in;
    // The stated sealed length must equal the bytes left, so a file with a cut or an extra byte is
    // NotOurs. *info is only written on success.
    if (!r.raw(8, &magic) || std::memcmp(magic, kMainMagic, 8) != 0 || !r.u16(&version) || version != kVersion
        || !r.u16(&reserved) || reserved != 0 || !r.u32(&in.kdf.opsLimit) || !r.u32(&in.kdf.memLimitKiB)
        || !r.bytes(&in.salt) || !r.bytes(&in.pairId) || !r.u64(&in.generation) || !r.bytes(nonce)
        || !r.u32(&sealedLen) || std::ptrdiff_t(sealedLen) != r.left())
        return ReadError::NotOurs;
    // Limits are judged only after the layout is valid, so a foreign file reads as NotOurs rather
    // than as KdfLimits.
    if (!KdfInRange(in.kdf))
        return ReadError::KdfLimits;
    *info = in;
    return ReadError::None;
}

// The same checks as ParseMain, with a 16 MiB bound and no limits to check.
ReadError ParseCompanion(const Bytes &comp, CompanionInfo *info)
{
    if (comp.size() < std::size_t(kCompanionHeaderSize + kTagSize) || std::int64_t(comp.size()) > kMaxCompanionFileSize)
        return ReadError::NotOurs;
    Reader r(comp.data(), std::ptrdiff_t(comp.size()));
    const unsigned char *magic = nullptr;
    std::uint16_t version = 0, reserved = 0;
    std::uint32_t sealedLen = 0;
    CompanionInfo in;
    if (!r.raw(8, &magic) || std::memcmp(magic, kCompanionMagic, 8) != 0 || !r.u16(&version)
        || version != kVersion || !r.u16(&reserved) || reserved != 0 || !r.bytes(&in.pairId)
        || !r.u64(&in.generation) || !r.bytes(&in.nonce) || !r.u32(&sealedLen) || std::ptrdiff_t(sealedLen) != r.left())
        return ReadError::NotOurs;
    *info = in;
    return ReadError::None;
}

} // namespace

// The nonce is parsed and then dropped. Salt, limits, pair id and generation can be read without
// the password.
ReadError ReadMainHeader(const Bytes &main, MainInfo *info)
{
    std::array<unsigned char, kNonceSize> nonce;
    return ParseMain(main, info, &nonce);
}

// Cheap checks come first: both headers are parsed before the costly derivation. Then the main
// seal is opened, the two headers are compared, the companion is opened and the catalog is
// decoded. Every output is written only after all of these have passed.
ReadError OpenPair(const Bytes &main, const Bytes &companion, const KeyDeriver &deriveKey,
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
    // The derivation is passed in, so callers such as the fuzzer can supply a cheap key instead of
    // running Argon2id.
    if (!deriveKey(info.salt, info.kdf, &key))
        return ReadError::KeyFailed;
    Bytes catalog, values;
    const auto *mainBytes = reinterpret_cast<const unsigned char *>(main.data());
    // The additional data is the first 88 bytes as read, which is the same header bytes that
    // SealEncoded used when it sealed the file.
    if (!Unseal(mainBytes + kMainHeaderSize, std::ptrdiff_t(main.size()) - kMainHeaderSize, main.data(), kMainHeaderSize,
                mainNonce.data(), key, &catalog))
        return ReadError::MainSeal;
    // Both headers are authenticated only once their seals open; the pair id is
    // compared after the main seal so a wrong password reads as such.
    if (comp.pairId != info.pairId || comp.generation != info.generation)
        return ReadError::PairMismatch;
    const auto *compBytes = reinterpret_cast<const unsigned char *>(companion.data());
    if (!Unseal(compBytes + kCompanionHeaderSize, std::ptrdiff_t(companion.size()) - kCompanionHeaderSize, companion.data(),
                kCompanionHeaderSize, comp.nonce.data(), key, &values))
        return ReadError::CompanionSeal;
    Contents decoded;
    if (!DecodeCatalog(catalog, values, &decoded))
        return ReadError::Catalog;
    *contents = std::move(decoded);
    if (infoOut)
        *infoOut = info;
    // The key is handed back so that the caller can seal again without deriving the key a second
    // time.
    if (keyOut)
        *keyOut = key;
    return ReadError::None;
}

} // namespace amor::store
