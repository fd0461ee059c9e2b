// SPDX-License-Identifier: GPL-3.0-or-later
// A Windows console program for the tests: the store's format and libsodium as the
// Windows build has them, run under Wine and compared with the Linux build.
//   amor-store-check vectors            the key for fixed inputs and a seal with a fixed nonce, in hex
//   amor-store-check open DIR           record 0 of DIR's store: "<field hex> <value hex>" a line
//   amor-store-check set DIR FIELD VAL  FIELD (hex of its name) of record 0 := VAL (hex bytes), sealed anew
#include "gb18030.h"
#include "core/store/format.h"

#include <sodium.h>

#include <cstdio>
#include <string>

namespace {

using namespace amor::store;

const char kPassword[] = "\xE6\x9D\xBE\xE9\xA3\x8E\xE6\x98\x8E\xE6\x9C\x88"; // the store's, in UTF-8

std::string Hex(const unsigned char *p, std::size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}
std::string Hex(const std::string &b) { return Hex(reinterpret_cast<const unsigned char *>(b.data()), b.size()); }

std::string Unhex(const std::wstring &h)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2)
        out += char(std::stoi(std::wstring(h, i, 2), nullptr, 16));
    return out;
}

bool ReadFile(const std::wstring &path, std::string *out)
{
    FILE *f = _wfopen(path.c_str(), L"rb");
    if (!f)
        return false;
    char buf[65536];
    std::size_t n;
    out->clear();
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out->append(buf, n);
    std::fclose(f);
    return true;
}

bool WriteFile(const std::wstring &path, const std::string &bytes)
{
    FILE *f = _wfopen(path.c_str(), L"wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

KeyDeriver StoreKey()
{
    const std::string password = amor::Utf8ToGb18030(kPassword);
    return [password](const Salt &salt, const KdfParams &kdf, Key *key) { return DeriveKey(password, salt, kdf, key); };
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    const std::wstring cmd = argc > 1 ? argv[1] : L"";
    if (cmd == L"vectors") {
        Salt salt;
        for (std::size_t i = 0; i < salt.size(); ++i)
            salt[i] = static_cast<unsigned char>(i);
        Key key;
        if (!DeriveKey(amor::Utf8ToGb18030(kPassword), salt, KdfParams{}, &key))
            return 1;
        std::printf("key %s\n", Hex(key.bytes.data(), key.bytes.size()).c_str());
        unsigned char nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES] = {7};
        const std::string plain = "\xCE\xD2\xB0\xAE\xC4\xE3";
        unsigned char sealed[64];
        unsigned long long len = 0;
        crypto_aead_xchacha20poly1305_ietf_encrypt(sealed, &len, reinterpret_cast<const unsigned char *>(plain.data()),
                                                   plain.size(), nullptr, 0, nullptr, nonce, key.bytes.data());
        std::printf("seal %s\n", Hex(sealed, std::size_t(len)).c_str());
        return 0;
    }
    if ((cmd == L"open" && argc == 3) || (cmd == L"set" && argc == 5)) {
        const std::wstring dir = argv[2];
        std::string main, companion;
        if (!ReadFile(dir + L"\\bak.qy", &main) || !ReadFile(dir + L"\\bak.EDT", &companion)) {
            std::fprintf(stderr, "cannot read the store\n");
            return 1;
        }
        Contents contents;
        MainInfo info;
        Key key;
        if (const ReadError e = OpenPair(main, companion, StoreKey(), &contents, &info, &key); e != ReadError::None) {
            std::fprintf(stderr, "%s\n", ReadErrorName(e));
            return 1;
        }
        if (contents.records.empty())
            return 1;
        if (cmd == L"open") {
            for (std::size_t f = 0; f < contents.fields.size(); ++f)
                std::printf("%s %s\n", Hex(contents.fields[f]).c_str(), Hex(contents.records[0][f]).c_str());
            return 0;
        }
        const std::string field = Unhex(argv[3]);
        for (std::size_t f = 0; f < contents.fields.size(); ++f)
            if (contents.fields[f] == field) {
                contents.records[0][f] = Unhex(argv[4]);
                const SealedPair pair = SealPair(contents, key, info.salt, info.kdf, info.generation + 1);
                return WriteFile(dir + L"\\bak.EDT", pair.companion) && WriteFile(dir + L"\\bak.qy", pair.main) ? 0 : 1;
            }
        std::fprintf(stderr, "no such field\n");
        return 1;
    }
    std::fprintf(stderr, "usage: amor-store-check vectors | open DIR | set DIR FIELD VALUE\n");
    return 2;
}
