// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows generator's command line: `generate`, `inspect` and `texts`, with
// the options, JSON and exit codes of the Linux generator's.
#include "cli.h"

#include "backend.h"
#include "block.h"
#include "core/generator/textsjson.h"

#include <windows.h>

#include <cstdio>
#include <vector>

namespace amor::wingen {

namespace {

// Filled in by AttachStandardStreams; while either is null or invalid, Write drops what would have
// gone to it, so output written before the streams are attached is lost.
HANDLE g_out = nullptr, g_err = nullptr;

// A console handle gets the text as UTF-16 through WriteConsoleW, so Chinese keys and characters
// show whatever the console's code page is; a pipe or file gets the UTF-8 bytes unchanged.
void Write(HANDLE h, const std::string &utf8)
{
    if (!h || h == INVALID_HANDLE_VALUE)
        return;
    DWORD mode = 0;
    if (GetConsoleMode(h, &mode)) {
        const std::wstring wide = FromUtf8(utf8);
        DWORD n = 0;
        WriteConsoleW(h, wide.data(), DWORD(wide.size()), &n, nullptr);
        return;
    }
    // WriteFile may take fewer bytes than asked, so the rest is written again from `done`; a
    // failed or zero-byte write ends the loop without a report, leaving the output cut short.
    std::size_t done = 0;
    while (done < utf8.size()) {
        DWORD n = 0;
        if (!WriteFile(h, utf8.data() + done, DWORD(utf8.size() - done), &n, nullptr) || n == 0)
            return;
        done += n;
    }
}

void Out(const std::string &s) { Write(g_out, s); }

// Prefixes the message with "amorbox: ", ends it with a newline, and gives exit code 1, so every
// command can end with `return Fail(...)`.
int Fail(const std::string &s)
{
    Write(g_err, "amorbox: " + s + "\n");
    return 1;
}

const char kUsage[] =
    "Usage: amorbox.exe [COMMAND]\n"
    "Without a command, opens the generator's window.\n"
    "\n"
    "Commands:\n"
    "  generate [--out DIR] [--texts FILE] [--target windows] [--picture FILE]\n"
    "        [--music FILE]\n"
    "        Write amor.exe into DIR (default: your desktop folder). FILE is UTF-8 JSON\n"
    "        {\"confession\":..,\"closing\":..,\"heartWords\":..,\"afterFlowers\":..};\n"
    "        without it, the texts saved in the generator are used. This generator\n"
    "        writes the show for Windows. --picture (a JPEG or PNG, at most 20 MB; wider\n"
    "        than 2560 pixels is scaled down) and --music (an MP3, at most 20 MB) are\n"
    "        carried inside amor.exe as the show's backdrop and song.\n"
    "  inspect FILE\n"
    "        Print the texts inside a written amor.exe as JSON.\n"
    "  texts [--folder DIR] [--set FILE]\n"
    "        Print the generator's saved texts as JSON, or check and save FILE.\n"
    "  --help, --version\n";

// --- Texts files --------------------------------------------------------------------

// The texts as JSON: the core's reader and writer, so that the bytes are the Linux
// generator's.
std::string TextsToJson(const Texts &texts) { return gen::TextsToJson(ToCoreTexts(texts)); }

// Refuses files over 1 << 20 = 1,048,576 bytes before allocating anything; the size query failing
// leads to the same refusal.
bool ReadFileBytes(const std::wstring &path, std::string *out, std::string *error)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *error = "cannot read " + ToUtf8(path) + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h, &size) || size.QuadPart > (1 << 20)) {
        CloseHandle(h);
        *error = ToUtf8(path) + " is too large for four texts";
        return false;
    }
    std::string buf(std::size_t(size.QuadPart), '\0');
    DWORD n = 0;
    // An empty file skips ReadFile, so no zero-length buffer is passed, and it reaches the JSON
    // parser as empty bytes.
    const bool ok = buf.empty() || ReadFile(h, buf.data(), DWORD(buf.size()), &n, nullptr);
    CloseHandle(h);
    if (!ok) {
        *error = "cannot read " + ToUtf8(path);
        return false;
    }
    // Keeps only the bytes actually read, should fewer than the queried size arrive.
    buf.resize(n);
    *out = std::move(buf);
    return true;
}

// A parse error is prefixed with the file's path, so the message says which file is at fault.
bool ReadTextsFile(const std::wstring &path, Texts *texts, std::string *error)
{
    std::string bytes;
    if (!ReadFileBytes(path, &bytes, error))
        return false;
    gen::Texts read;
    std::string why;
    if (!gen::ParseTextsJson(bytes, &read, &why)) {
        *error = ToUtf8(path) + ": " + why;
        return false;
    }
    *texts = FromCoreTexts(read);
    return true;
}

// One warning line on standard error per text that holds kLineSeparator; standard output stays
// free for the JSON that `texts` prints.
void WarnAboutLineSeparators(const Texts &texts)
{
    for (const TextRow &row : kTextRows)
        if (texts[row.id].find(wchar_t(kLineSeparator)) != std::wstring::npos)
            Write(g_err, std::string("amorbox: warning: \"") + kLineSeparator + "\" in " + row.json + " (" + row.key
                             + ") starts a new line in the show, as a line break does\n");
}

// The show draws a box for every character its faces lack: tell the sender which,
// text by text. The program is written all the same.
void WarnAboutUndrawableCharacters(const Texts &texts)
{
    // Warnings come in kTextRows order, one line for each text that has characters without a face.
    for (const TextRow &row : kTextRows)
        if (const std::wstring chars = UncoveredCharacters(texts[row.id]); !chars.empty())
            Write(g_err, "amorbox: warning: the windows show cannot draw " + ToUtf8(DescribeCharacters(chars)) + " in "
                             + row.json + " (" + row.key + "): it shows a box instead\n");
}

// False both for a missing path and for a file; Generate checks existence first so that the two
// cases get different messages.
bool IsFolder(const std::wstring &path)
{
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

int Generate(const std::vector<std::wstring> &args)
{
    std::wstring outDir, textsFile;
    OwnMediaChoice own;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::wstring &a = args[i];
        // An option that is the last argument has no value and falls through to "unexpected
        // argument". Only --out and --texts refuse an empty value; an empty --picture or --music
        // simply leaves that medium unchosen.
        if ((a == L"--picture" || a == L"--music") && i + 1 < args.size()) {
            (a == L"--picture" ? own.picture : own.music) = args[++i];
        } else if ((a == L"--out" || a == L"--texts") && i + 1 < args.size()) {
            if (args[i + 1].empty())
                return Fail("generate: " + ToUtf8(a) + " needs " + (a == L"--out" ? "a folder" : "a file name")
                            + " (see amorbox --help)");
            (a == L"--out" ? outDir : textsFile) = args[++i];
        } else if (a == L"--target" && i + 1 < args.size()) {
            // Only "windows" is accepted; beyond this check the target changes nothing.
            if (args[++i] != L"windows")
                return Fail("generate: unknown target \"" + ToUtf8(args[i]) + "\" (known: windows)");
        } else {
            return Fail("generate: unexpected argument \"" + ToUtf8(a) + "\" (see amorbox --help)");
        }
    }
    Texts texts;
    std::string error;
    if (!textsFile.empty()) {
        if (!ReadTextsFile(textsFile, &texts, &error))
            return Fail(error);
    } else {
        // The saved texts, read at once (no window waits to paint).
        Store store;
        // open() claims the store's folder first, so a running generator window makes this fail
        // with the Busy message naming the folder.
        if (auto problem = store.open())
            return Fail(StoreProblemMessage(*problem, store.folder()));
        texts = store.texts();
    }
    if (const auto fault = CheckTexts(texts))
        return Fail(fault->english);
    std::string area;
    // An empty choice leaves `area` empty, and nothing is then carried after the show.
    if (const auto refused = PrepareOwnArea(own, &area))
        return Fail(refused->en);
    if (outDir.empty()) {
        outDir = DesktopFolderText();
        if (outDir.empty())
            return Fail("no desktop or home folder; choose a folder with --out DIR");
    }
    if (GetFileAttributesW(outDir.c_str()) == INVALID_FILE_ATTRIBUTES)
        return Fail("folder " + ToUtf8(outDir) + " does not exist");
    if (!IsFolder(outDir))
        return Fail(ToUtf8(outDir) + " is not a folder");
    // GenerateShow appends "amor.exe" straight to the folder text, so it must end in "\":
    // "D:\gifts" becomes "D:\gifts\" and the program "D:\gifts\amor.exe".
    const std::wstring folder = CorrectFolderText(outDir);
    // The folder is fixed already and no window needs to stay live, so the folder lambda just
    // returns it and no pump is given.
    const Generated g = GenerateShow(texts, [&] { return folder; }, {}, area);
    if (!g.ok)
        return Fail(g.reasonEn);
    // The warnings follow only a successful write, so a failed run prints its error alone.
    WarnAboutUndrawableCharacters(texts);
    WarnAboutLineSeparators(texts);
    // The buffer holds 1040 characters; when GetFullPathNameW fails (0) or needs more room (a
    // result of at least the buffer's size), the path as written is printed instead.
    wchar_t full[MAX_PATH * 4];
    const DWORD n = GetFullPathNameW(g.path.c_str(), DWORD(std::size(full)), full, nullptr);
    Out(ToUtf8(n > 0 && n < std::size(full) ? std::wstring(full, n) : g.path) + "\n");
    return 0;
}

// The texts go to standard output as JSON and the own-media lines to standard error, so standard
// output holds only JSON. A damaged area still gives exit code 1, after the texts have been
// printed.
int Inspect(const std::vector<std::wstring> &args)
{
    if (args.size() != 1)
        return Fail("inspect: give exactly one FILE");
    Texts texts;
    std::string why, area;
    if (!InspectShow(args[0], &texts, &why, &area))
        return Fail(why);
    Out(TextsToJson(texts));
    // What the sender carried after the show.
    if (area.empty())
        return 0;
    std::vector<std::string> lines;
    if (!DescribeOwnArea(area, &lines, &why)) {
        Write(g_err, "amorbox: " + ToUtf8(args[0]) + " carries a damaged picture and song part (" + std::to_string(area.size())
                         + " bytes; " + why + "): the show ignores it and plays its built-in media\n");
        return 1;
    }
    for (const std::string &line : lines)
        Write(g_err, line + "\n");
    return 0;
}

// Without --set, the saved texts are printed as JSON; with it, the file is read and checked before
// the store is opened, and the store is only written when every check passes. --folder chooses the
// store's folder instead of the default one.
int TextsCommand(const std::vector<std::wstring> &args)
{
    static const char kTextsUsage[] = "usage: amorbox texts [--folder DIR] [--set FILE]";
    std::wstring setFile, folder;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::wstring &a = args[i];
        if ((a == L"--set" || a == L"--folder") && i + 1 < args.size()) {
            (a == L"--set" ? setFile : folder) = args[++i];
        } else if (a == L"--help" || a == L"-h") {
            Out(std::string(kTextsUsage) + "\n");
            return 0;
        } else {
            return Fail("texts: unexpected argument \"" + ToUtf8(a) + "\" (" + kTextsUsage + ")");
        }
    }
    Texts texts;
    if (!setFile.empty()) {
        // Read and check everything before the store is touched.
        std::string error;
        if (!ReadTextsFile(setFile, &texts, &error))
            return Fail(error);
        if (const auto fault = CheckTexts(texts))
            return Fail(fault->english);
    }
    // Checked before the Store is made, so a folder that does not exist is reported as such and no
    // store is created for it.
    if (!folder.empty() && !IsFolder(folder))
        return Fail("folder " + ToUtf8(folder) + " does not exist");
    Store store(folder);
    if (auto problem = store.open())
        return Fail(StoreProblemMessage(*problem, store.folder()));
    // A successful --set prints nothing on standard output; only line-separator warnings may
    // appear on standard error.
    if (!setFile.empty()) {
        std::string why;
        if (!store.save(texts, &why))
            return Fail("could not save the texts in " + ToUtf8(store.folder()) + ": " + why);
        WarnAboutLineSeparators(texts);
        return 0;
    }
    const Texts saved = store.texts();
    WarnAboutLineSeparators(saved);
    Out(TextsToJson(saved));
    return 0;
}

} // namespace

// Handles that already lead to a file, pipe or console are kept. When either is missing, the
// parent's console is attached, if there is one, and CONOUT$ fills only the missing handle, so a
// redirected standard output keeps its redirection while errors go to the console.
void AttachStandardStreams()
{
    g_out = GetStdHandle(STD_OUTPUT_HANDLE);
    g_err = GetStdHandle(STD_ERROR_HANDLE);
    // GetFileType gives FILE_TYPE_UNKNOWN for a handle that leads nowhere, which counts as
    // unusable here.
    auto usable = [](HANDLE h) { return h && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN; };
    if (usable(g_out) && usable(g_err))
        return;
    // Started from a console: write there.
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        // Should CONOUT$ not open, `out` is INVALID_HANDLE_VALUE, which Write skips silently.
        HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
        if (!usable(g_out))
            g_out = out;
        if (!usable(g_err))
            g_err = out;
    }
}

// The first argument picks the command and the rest go to it unchanged; help answers to three
// spellings, and any other word is an unknown command with exit code 1.
int RunCommandLine(const std::vector<std::wstring> &args)
{
    if (args.empty())
        return Fail("no command given (see amorbox --help)");
    const std::wstring &cmd = args.front();
    const std::vector<std::wstring> rest(args.begin() + 1, args.end());
    if (cmd == L"--help" || cmd == L"-h" || cmd == L"help") {
        Out(kUsage);
        return 0;
    }
    if (cmd == L"--version") {
        Out(std::string("amorbox ") + AMOR_VERSION + "\n");
        return 0;
    }
    if (cmd == L"generate")
        return Generate(rest);
    if (cmd == L"inspect")
        return Inspect(rest);
    if (cmd == L"texts")
        return TextsCommand(rest);
    return Fail("unknown command \"" + ToUtf8(cmd) + "\" (see amorbox --help)");
}

} // namespace amor::wingen
