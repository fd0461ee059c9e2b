// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The on-disk form of a small single-table database kept in two files:
//
//   main file       header, then the sealed catalog: field definitions and, for
//                   every record, where each field's value lies in the companion
//   companion file  header, then the sealed field values, one after another
//
// Both files are sealed with XChaCha20-Poly1305 under one key derived from the
// password (Argon2id, salt and limits in the main header). Every header is the
// additional data of its file's seal, and both headers carry the same random pair
// id, fresh at every write: a wrong password, a changed or cut byte, or a
// companion that belongs to another write of the pair fails the whole read, so a
// half-read record never reaches the caller.
//
// Everything here works on bytes in memory; reading and replacing the files is
// the store's job. Every size is checked against the bytes at hand and the fixed
// limits below before anything is allocated.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace amor::store {

// Bytes as they are in the files (any byte value).
using Bytes = std::string;

inline constexpr int kKeySize = 32;
inline constexpr int kSaltSize = 16;
inline constexpr int kPairIdSize = 16;
inline constexpr int kNonceSize = 24;
inline constexpr int kTagSize = 16;

inline constexpr int kMainHeaderSize = 88;
inline constexpr int kCompanionHeaderSize = 64;

// Largest files the reader accepts; anything bigger is not one of ours.
inline constexpr std::int64_t kMaxMainFileSize = 1 << 20;
inline constexpr std::int64_t kMaxCompanionFileSize = 16 << 20;
inline constexpr int kMaxFields = 64;
inline constexpr int kMaxFieldNameBytes = 255;
inline constexpr std::uint32_t kMaxRecords = 65536;

// Key derivation limits written into new files: cheap enough that an open takes
// well under a tenth of a second here.
inline constexpr std::uint32_t kDefaultOpsLimit = 2;
inline constexpr std::uint32_t kDefaultMemLimitKiB = 16 * 1024;
// Limits the reader accepts from a header (a forged header must not make us
// allocate or compute without bound).
inline constexpr std::uint32_t kMaxOpsLimit = 8;
inline constexpr std::uint32_t kMaxMemLimitKiB = 64 * 1024;

struct KdfParams {
    std::uint32_t opsLimit = kDefaultOpsLimit;
    std::uint32_t memLimitKiB = kDefaultMemLimitKiB;
};

// A derived key; wiped when it goes away.
struct Key {
    std::array<unsigned char, kKeySize> bytes{};
    Key() = default;
    Key(const Key &) = default;
    Key &operator=(const Key &) = default;
    ~Key();
};

using Salt = std::array<unsigned char, kSaltSize>;
using PairId = std::array<unsigned char, kPairIdSize>;

// The table: field names in creation order and the records, each holding one
// value per field (every field is a byte-set field: a run of bytes).
struct Contents {
    std::vector<std::string> fields; // UTF-8
    std::vector<std::vector<Bytes>> records;

    bool operator==(const Contents &) const = default;
};

// Key derivation: Argon2id over password and salt. False when the limits are out
// of range or the derivation fails.
bool DeriveKey(std::string_view password, const Salt &salt, const KdfParams &kdf, Key *key);
using KeyDeriver = std::function<bool(const Salt &, const KdfParams &, Key *)>;

struct SealedPair {
    Bytes main;
    Bytes companion;
};

// Seals contents into a fresh pair of files (new random pair id and nonces).
// The contents must be well-formed: every record has one value per field.
SealedPair SealPair(const Contents &contents, const Key &key, const Salt &salt, const KdfParams &kdf,
                    std::uint64_t generation);
// The same for a catalog and values already encoded (the fuzzer seals malformed ones).
SealedPair SealEncoded(const Bytes &catalog, const Bytes &values, const Key &key, const Salt &salt,
                       const KdfParams &kdf, std::uint64_t generation);

enum class ReadError {
    None,
    NotOurs,        // wrong magic, version or reserved bytes, or a size out of range
    KdfLimits,      // limits outside what the reader accepts
    KeyFailed,      // the key could not be derived
    MainSeal,       // the main file's seal does not open: wrong password or changed bytes
    PairMismatch,   // the companion belongs to another pair
    CompanionSeal,  // the companion's seal does not open
    Catalog,        // the catalog is malformed or points outside the companion
};
const char *ReadErrorName(ReadError e);

struct MainInfo {
    Salt salt{};
    KdfParams kdf;
    PairId pairId{};
    std::uint64_t generation = 0;
};

// Reads only the main header (no key needed).
ReadError ReadMainHeader(const Bytes &main, MainInfo *info);

// Opens a pair: checks both headers, derives the key through deriveKey, opens both
// seals and decodes the catalog. On success fills contents (and info/key when
// given); on failure leaves them untouched.
ReadError OpenPair(const Bytes &main, const Bytes &companion, const KeyDeriver &deriveKey,
                   Contents *contents, MainInfo *info = nullptr, Key *key = nullptr);

// The catalog and the values in the clear (exposed for the fuzzer and tests).
Bytes EncodeCatalog(const Contents &contents, Bytes *values);
bool DecodeCatalog(const Bytes &catalog, const Bytes &values, Contents *contents);

} // namespace amor::store
