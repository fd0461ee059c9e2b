// SPDX-License-Identifier: GPL-3.0-or-later
#include "format.h"

namespace amor::db {

namespace {

// Each Plain/Qt overload pair converts one way between the Qt types and the core's standard types;
// QByteArray::toStdString and fromStdString copy by size, so zero bytes inside a value survive
// both ways.
store::Bytes Plain(const QByteArray &b) { return b.toStdString(); }
QByteArray Qt(const store::Bytes &b) { return QByteArray::fromStdString(b); }

// Field names go to the core as UTF-8 (what QString::toStdString gives); records keep their order
// and each row its own length, with no check against the field count.
store::Contents Plain(const Contents &c)
{
    store::Contents out;
    for (const QString &f : c.fields)
        out.fields.push_back(f.toStdString());
    for (const auto &rec : c.records) {
        std::vector<store::Bytes> row;
        for (const QByteArray &v : rec)
            row.push_back(Plain(v));
        out.records.push_back(std::move(row));
    }
    return out;
}

// The reverse of the conversion above: names are decoded from UTF-8, rows are copied value by
// value in order.
Contents Qt(const store::Contents &c)
{
    Contents out;
    for (const std::string &f : c.fields)
        out.fields.append(QString::fromStdString(f));
    for (const auto &rec : c.records) {
        QList<QByteArray> row;
        for (const store::Bytes &v : rec)
            row.append(Qt(v));
        out.records.append(row);
    }
    return out;
}

// The main file's bytes stay in main and the companion's in companion.
SealedPair Qt(const store::SealedPair &p) { return {Qt(p.main), Qt(p.companion)}; }

} // namespace

bool DeriveKey(const QByteArray &password, const Salt &salt, const KdfParams &kdf, Key *key)
{
    // The password goes over as a view with an explicit length, so a password holding zero bytes
    // is not cut short; the view lives only for this call.
    return store::DeriveKey(std::string_view(password.constData(), std::size_t(password.size())), salt, kdf, key);
}

SealedPair SealPair(const Contents &contents, const Key &key, const Salt &salt, const KdfParams &kdf,
                    quint64 generation)
{
    return Qt(store::SealPair(Plain(contents), key, salt, kdf, generation));
}

SealedPair SealEncoded(const QByteArray &catalog, const QByteArray &values, const Key &key, const Salt &salt,
                       const KdfParams &kdf, quint64 generation)
{
    return Qt(store::SealEncoded(Plain(catalog), Plain(values), key, salt, kdf, generation));
}

ReadError ReadMainHeader(const QByteArray &main, MainInfo *info) { return store::ReadMainHeader(Plain(main), info); }

ReadError OpenPair(const QByteArray &main, const QByteArray &companion, const KeyDeriver &deriveKey,
                   Contents *contents, MainInfo *info, Key *key)
{
    store::Contents plain;
    // The converted contents are written only on ReadError::None, so on any error *contents keeps
    // what it held; info and key are handed through as given.
    const ReadError e = store::OpenPair(Plain(main), Plain(companion), deriveKey, &plain, info, key);
    if (e == ReadError::None)
        *contents = Qt(plain);
    return e;
}

QByteArray EncodeCatalog(const Contents &contents, QByteArray *values)
{
    store::Bytes v;
    // The core fills v with the encoded values and returns the catalog; both are copied out, the
    // values through the out parameter.
    const QByteArray catalog = Qt(store::EncodeCatalog(Plain(contents), &v));
    *values = Qt(v);
    return catalog;
}

bool DecodeCatalog(const QByteArray &catalog, const QByteArray &values, Contents *contents)
{
    store::Contents plain;
    // On a failed decode *contents is left untouched and false is returned.
    if (!store::DecodeCatalog(Plain(catalog), Plain(values), &plain))
        return false;
    *contents = Qt(plain);
    return true;
}

} // namespace amor::db
