// SPDX-License-Identifier: GPL-3.0-or-later
// A Windows console program for the tests: the store's format and libsodium as the
// Windows build has them, run under Wine and compared with the Linux build.
//   amor-store-check vectors            the key for fixed inputs and a seal with a fixed nonce, in hex
//   amor-store-check open DIR           record 0 of DIR's store: "<field hex> <value hex>" a line
//   amor-store-check set DIR FIELD VAL  FIELD (hex of its name) of record 0 := VAL (hex bytes), sealed anew
// and through the store's engine and the io module as the Windows build has them:
//   amor-store-check engine-open DIR...  each DIR's store, a line each: "ok FIELD=VAL ..." (hex) or "fail REASON"
//   amor-store-check engine-commit DIR STEP FIELD=VAL...
//                                        record 0's fields set and committed (the store created with these
//                                        fields when there is none); STEP >= 0 stops the commit at that
//                                        point as a crash would (exit code 3)
//   amor-store-check lock DIR            the folder lock: "here busy|free", "other busy|free" (a second
//                                        process), "after busy|free" (once released)
//   amor-store-check lock-probe DIR      exit code 4 when the folder is locked, 0 when the lock was free
//   amor-store-check write PATH TEXT     PATH replaced atomically by TEXT (UTF-8): "ok" or the fault
//   amor-store-check read PATH LIMIT     "ok <hex>" or the fault
//   amor-store-check kills DIR ROUNDS    ROUNDS times: a child committing counter values one after
//                                        another is killed (TerminateProcess) at a varying moment, then the
//                                        store is opened: "ok <rounds> <last value>" when every open found a
//                                        whole store, the values never went back and no stray file was left
//   amor-store-check commit-loop DIR     (the child) commits 1, 2, 3, ... into field "n" until killed
//   amor-store-check bench N DIR         milliseconds for one key derivation and one commit (of N each)
#include "gb18030.h"
#include "core/io/io.h"
#include "core/store/database.h"
#include "core/store/format.h"

#include <windows.h>

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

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

const char *FailureName(OpenFailure f)
{
    switch (f) {
    case OpenFailure::Missing: return "Missing";
    case OpenFailure::CompanionOnly: return "CompanionOnly";
    case OpenFailure::Damaged: return "Damaged";
    case OpenFailure::Unreadable: return "Unreadable";
    case OpenFailure::Failed: break;
    }
    return "Failed";
}

std::string StorePassword() { return amor::Utf8ToGb18030(kPassword); }

std::string Narrow(const std::wstring &w) { return amor::io::PathText(amor::io::Path(w)); }

int EngineOpen(int argc, wchar_t **argv)
{
    for (int i = 2; i < argc; ++i) {
        const amor::io::Path dir = argv[i];
        amor::io::Error error;
        const auto lock = amor::io::FolderLock::TryAcquire(dir, &error);
        if (!lock) {
            std::printf("fail lock %s\n", amor::io::FaultName(error.fault));
            continue;
        }
        OpenFailure failure = OpenFailure::Failed;
        const auto db = Database::open(dir / L"bak.qy", StorePassword(), *lock, &failure);
        if (!db) {
            std::printf("fail %s\n", FailureName(failure));
            continue;
        }
        std::string line = "ok";
        for (const std::string &field : db->fields())
            line += " " + Hex(field) + "=" + Hex(db->value(0, field));
        std::printf("%s\n", line.c_str());
    }
    return 0;
}

int EngineCommit(int argc, wchar_t **argv)
{
    const amor::io::Path dir = argv[2];
    const int stopAt = std::stoi(argv[3]);
    std::vector<std::pair<std::string, std::string>> values;
    for (int i = 4; i < argc; ++i) {
        const std::wstring arg = argv[i];
        const std::size_t eq = arg.find(L'=');
        if (eq == std::wstring::npos)
            return 2;
        values.emplace_back(Unhex(arg.substr(0, eq)), Unhex(arg.substr(eq + 1)));
    }
    amor::io::Error error;
    const auto lock = amor::io::FolderLock::TryAcquire(dir, &error);
    if (!lock) {
        std::fprintf(stderr, "lock: %s\n", amor::io::FaultName(error.fault));
        return 1;
    }
    const amor::io::Path main = dir / L"bak.qy";
    OpenFailure failure = OpenFailure::Failed;
    std::unique_ptr<Database> db = Database::open(main, StorePassword(), *lock, &failure);
    if (!db && failure == OpenFailure::Missing) {
        std::vector<std::string> fields;
        for (const auto &[field, value] : values)
            fields.push_back(field);
        db = Database::create(main, fields, *lock);
        if (db) {
            db->setPassword(StorePassword());
            db->appendRecord();
        }
    }
    if (!db) {
        std::fprintf(stderr, "open: %s\n", FailureName(failure));
        return 1;
    }
    for (const auto &[field, value] : values)
        if (!db->setValue(0, field, value))
            return 1;
    db->setCommitHook([stopAt](CommitStep step) { return int(step) != stopAt; });
    const CommitError failed = db->commit();
    if (failed.kind == CommitError::Kind::Stopped)
        return 3;
    if (failed) {
        std::fprintf(stderr, "%s\n", failed.describe().c_str());
        return 1;
    }
    return 0;
}

// Runs this program again with args; its exit code.
int RunSelf(const std::wstring &args)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(self) + L"\" " + args;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return -1;
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return int(code);
}

int Lock(const std::wstring &dir)
{
    amor::io::Error error;
    auto lock = amor::io::FolderLock::TryAcquire(dir, &error);
    if (!lock) {
        std::printf("cannot lock: %s\n", amor::io::FaultName(error.fault));
        return 1;
    }
    amor::io::Error second;
    const bool hereBusy = !amor::io::FolderLock::TryAcquire(dir, &second) && second.fault == amor::io::Fault::Busy;
    std::printf("here %s\n", hereBusy ? "busy" : "free");
    std::printf("other %s\n", RunSelf(L"lock-probe \"" + dir + L"\"") == 4 ? "busy" : "free");
    lock.reset();
    std::printf("after %s\n", RunSelf(L"lock-probe \"" + dir + L"\"") == 4 ? "busy" : "free");
    return 0;
}

int CommitLoop(const amor::io::Path &dir)
{
    amor::io::Error error;
    const auto lock = amor::io::FolderLock::TryAcquire(dir, &error);
    if (!lock)
        return 1;
    const amor::io::Path main = dir / L"bak.qy";
    OpenFailure failure = OpenFailure::Failed;
    std::unique_ptr<Database> db = Database::open(main, StorePassword(), *lock, &failure);
    if (!db && failure == OpenFailure::Missing) {
        db = Database::create(main, {"n"}, *lock);
        if (db) {
            db->setPassword(StorePassword());
            db->appendRecord();
        }
    }
    if (!db)
        return 1;
    long long n = db->value(0, "n").empty() ? 0 : std::stoll(db->value(0, "n"));
    for (;;) {
        db->setValue(0, "n", std::to_string(++n));
        if (db->commit())
            return 1;
    }
}

// The names in dir, sorted.
std::vector<std::wstring> Entries(const std::wstring &dir)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

int Kills(const std::wstring &dir, int rounds)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    long long last = -1;
    for (int r = 0; r < rounds; ++r) {
        std::wstring line = L"\"" + std::wstring(self) + L"\" commit-loop \"" + dir + L"\"";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            return 1;
        // Moments spread over the child's start and its first dozens of commits.
        Sleep(DWORD(60 + (r * 37) % 300));
        TerminateProcess(pi.hProcess, 9);
        WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        if (code != 9) {
            std::printf("fail round %d: the child ended by itself (%lu)\n", r, static_cast<unsigned long>(code));
            return 1;
        }
        amor::io::Error error;
        const auto lock = amor::io::FolderLock::TryAcquire(dir, &error);
        if (!lock) {
            std::printf("fail round %d: lock %s\n", r, amor::io::FaultName(error.fault));
            return 1;
        }
        OpenFailure failure = OpenFailure::Failed;
        const auto db = Database::open(amor::io::Path(dir) / L"bak.qy", StorePassword(), *lock, &failure);
        if (!db) {
            if (failure == OpenFailure::Missing && last < 0)
                continue; // killed before its first commit was whole (its pending files stay for the next)
            std::printf("fail round %d: %s\n", r, FailureName(failure));
            return 1;
        }
        const long long n = std::stoll(db->value(0, "n"));
        if (n < last) {
            std::printf("fail round %d: %lld after %lld\n", r, n, last);
            return 1;
        }
        last = n;
        if (Entries(dir) != std::vector<std::wstring>{L".amorbox.lock", L"bak.EDT", L"bak.qy"}) {
            std::printf("fail round %d: stray files\n", r);
            return 1;
        }
    }
    std::printf("ok %d %lld\n", rounds, last);
    return 0;
}

double Now()
{
    LARGE_INTEGER t, f;
    QueryPerformanceCounter(&t);
    QueryPerformanceFrequency(&f);
    return double(t.QuadPart) * 1000.0 / double(f.QuadPart);
}

int Bench(int n, const amor::io::Path &dir)
{
    Salt salt{};
    Key key;
    double start = Now();
    for (int i = 0; i < n; ++i)
        if (!DeriveKey(StorePassword(), salt, KdfParams{}, &key))
            return 1;
    const double derive = (Now() - start) / n;
    amor::io::Error error;
    const auto lock = amor::io::FolderLock::TryAcquire(dir, &error);
    if (!lock)
        return 1;
    auto db = Database::create(dir / L"bak.qy", {"a", "b", "c", "d"}, *lock);
    if (!db)
        return 1;
    db->setPassword(StorePassword());
    db->appendRecord();
    start = Now();
    for (int i = 0; i < n; ++i) {
        db->setValue(0, "a", std::string(2000, char('a' + i % 26)));
        if (db->commit())
            return 1;
    }
    const double commit = (Now() - start) / n;
    std::printf("derive %.2f ms\ncommit %.2f ms\n", derive, commit);
    return 0;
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
    if (cmd == L"commit-loop" && argc == 3)
        return CommitLoop(argv[2]);
    if (cmd == L"kills" && argc == 4)
        return Kills(argv[2], std::stoi(argv[3]));
    if (cmd == L"bench" && argc == 4)
        return Bench(std::stoi(argv[2]), argv[3]);
    if (cmd == L"engine-open")
        return EngineOpen(argc, argv);
    if (cmd == L"engine-commit" && argc >= 5)
        return EngineCommit(argc, argv);
    if (cmd == L"lock" && argc == 3)
        return Lock(argv[2]);
    if (cmd == L"lock-probe" && argc == 3) {
        amor::io::Error error;
        const auto lock = amor::io::FolderLock::TryAcquire(argv[2], &error);
        return lock ? 0 : error.fault == amor::io::Fault::Busy ? 4 : 1;
    }
    if (cmd == L"write" && argc == 4) {
        const std::string text = Narrow(argv[3]);
        const std::string_view piece(text);
        const amor::io::Error e = amor::io::WriteFileAtomically(argv[2], std::span(&piece, 1), false);
        std::printf("%s\n", e ? amor::io::FaultName(e.fault) : "ok");
        return 0;
    }
    if (cmd == L"read" && argc == 4) {
        std::string bytes;
        const amor::io::Error e = amor::io::ReadRegularFile(argv[2], &bytes, std::stoull(argv[3]));
        std::printf("%s\n", e ? amor::io::FaultName(e.fault) : ("ok " + Hex(bytes)).c_str());
        return 0;
    }
    std::fprintf(stderr, "usage: amor-store-check vectors | open DIR | set DIR FIELD VALUE | engine-open DIR... |"
                         " engine-commit DIR STEP FIELD=VALUE... | lock DIR | write PATH TEXT | read PATH LIMIT\n");
    return 2;
}
