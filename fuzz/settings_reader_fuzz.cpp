// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the settings files' reader. The first byte picks what the rest is:
//   0  a catalog and its values in the clear (the decoder behind the seals)
//   1  a main file and a companion file as found on disk (headers and seals)
//   2  a catalog and values sealed with a known key, then read as a pair, so
//      malformed catalogs reach the decoder through the whole read path
// Bytes 1..2 give where the rest is cut into its two parts. A key costs nothing
// here (derived from the salt), so the fuzzer is not slowed by the password hash.
#include "generator/settings/db/format.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace amor::db;

namespace {

bool CheapKey(const Salt &salt, const KdfParams &, Key *key)
{
    for (size_t i = 0; i < key->bytes.size(); ++i)
        key->bytes[i] = salt[i % salt.size()] ^ 0x5a;
    return true;
}

// Whatever decodes must encode back to something that decodes the same.
void CheckRoundTrip(const Contents &c)
{
    QByteArray values;
    const QByteArray catalog = EncodeCatalog(c, &values);
    Contents again;
    if (!DecodeCatalog(catalog, values, &again) || !(again == c))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const int mode = data[0] % 3;
    const size_t cut = std::min<size_t>((size_t(data[1]) << 8 | data[2]), size - 3);
    const QByteArray first(reinterpret_cast<const char *>(data + 3), qsizetype(cut));
    const QByteArray second(reinterpret_cast<const char *>(data + 3 + cut), qsizetype(size - 3 - cut));

    Contents contents;
    switch (mode) {
    case 0:
        if (DecodeCatalog(first, second, &contents))
            CheckRoundTrip(contents);
        break;
    case 1:
        if (OpenPair(first, second, CheapKey, &contents) == ReadError::None)
            CheckRoundTrip(contents);
        break;
    case 2: {
        Salt salt{};
        Key key;
        CheapKey(salt, KdfParams{}, &key);
        const SealedPair pair = SealEncoded(first, second, key, salt, KdfParams{}, 1);
        const bool decodes = DecodeCatalog(first, second, &contents);
        Contents read;
        const ReadError e = OpenPair(pair.main, pair.companion, CheapKey, &read);
        // Sealing never changes the verdict: the pair reads exactly when the
        // catalog decodes (and fits the files' limits).
        const bool fits = pair.main.size() <= kMaxMainFileSize && pair.companion.size() <= kMaxCompanionFileSize;
        if (fits && decodes != (e == ReadError::None))
            std::abort();
        if (e == ReadError::None && !(read == contents))
            std::abort();
        break;
    }
    }
    return 0;
}
