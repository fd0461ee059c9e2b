// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The store's file format (core/store/format.h) in Qt's types: the same
// constants and functions, taking and giving QByteArray and QString.
#include "core/store/format.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace amor::db {

using store::kCompanionHeaderSize;
using store::kDefaultMemLimitKiB;
using store::kDefaultOpsLimit;
using store::kKeySize;
using store::kMainHeaderSize;
using store::kMaxCompanionFileSize;
using store::kMaxFieldNameBytes;
using store::kMaxFields;
using store::kMaxMainFileSize;
using store::kMaxMemLimitKiB;
using store::kMaxOpsLimit;
using store::kMaxRecords;
using store::kNonceSize;
using store::kPairIdSize;
using store::kSaltSize;
using store::kTagSize;
using store::Key;
using store::KdfParams;
using store::KeyDeriver;
using store::MainInfo;
using store::PairId;
using store::ReadError;
using store::ReadErrorName;
using store::Salt;

// Field names in column order, and one list of values for each record, copied position by position
// to and from the core's form; the defaulted comparison compares both lists element by element.
struct Contents {
    QStringList fields;
    QList<QList<QByteArray>> records;

    bool operator==(const Contents &) const = default;
};

// The bytes of the two files one seal gives: the main file and its companion.
struct SealedPair {
    QByteArray main;
    QByteArray companion;
};

// Takes the password's bytes by their length, so embedded zero bytes count.
bool DeriveKey(const QByteArray &password, const Salt &salt, const KdfParams &kdf, Key *key);
// (A literal password picks this one over the core's own, found through the key's type.)
inline bool DeriveKey(const char *password, const Salt &salt, const KdfParams &kdf, Key *key)
{
    // QByteArray from a C string takes the bytes up to the first zero, so a literal with a zero
    // inside is cut there.
    return DeriveKey(QByteArray(password), salt, kdf, key);
}
// Encodes the contents and seals them under key, with salt, kdf and generation passed through to
// the core.
SealedPair SealPair(const Contents &contents, const Key &key, const Salt &salt, const KdfParams &kdf,
                    quint64 generation);
// Seals a catalog and values that are already encoded, as EncodeCatalog produces them.
SealedPair SealEncoded(const QByteArray &catalog, const QByteArray &values, const Key &key, const Salt &salt,
                       const KdfParams &kdf, quint64 generation);
ReadError ReadMainHeader(const QByteArray &main, MainInfo *info);
// info and key are optional out parameters, left null when the caller does not need them.
ReadError OpenPair(const QByteArray &main, const QByteArray &companion, const KeyDeriver &deriveKey,
                   Contents *contents, MainInfo *info = nullptr, Key *key = nullptr);
// Gives the catalog and writes the encoded values to *values; DecodeCatalog takes the same two
// back.
QByteArray EncodeCatalog(const Contents &contents, QByteArray *values);
bool DecodeCatalog(const QByteArray &catalog, const QByteArray &values, Contents *contents);

} // namespace amor::db
