// SPDX-License-Identifier: GPL-3.0-or-later
// Test helper run under Wine beside a running amorbox.exe: lists its windows and
// reads or sets the text of its edit boxes from outside, as another program may.
//
//   windows                     every visible top-level window: class, title, x y w h
//   get ID | set ID FILE        the text of the edit box with control id ID (100: the
//                               save box, 300 + page: the configuration pages), UTF-8
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Helper that reads another program's windows from outside. wmain picks a command from argv[1]:
// TopWindows collects the visible top-level windows, and FindEdit searches their child windows for
// an Edit control with a given control id. Text crosses between processes as UTF-16 through window
// messages, and Utf8 and Wide convert it, so stdout and the input file are UTF-8. Exit code 0
// means success; 1 means no such box, an unreadable file or a refused set; 2 means a bad command
// line.
std::string Utf8(const std::wstring &w)
{
    if (w.empty())
        return {};
    // Two passes: the call without a buffer returns the byte count, and the second call fills a
    // string of exactly that size. An empty input returns early above, so a zero length never
    // reaches the conversion.
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

std::wstring Wide(const std::string &s)
{
    if (s.empty())
        return {};
    // The same two-pass sizing as Utf8, from UTF-8 to UTF-16.
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring w(std::size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
    return w;
}

std::vector<HWND> TopWindows()
{
    std::vector<HWND> out;
    // The lambda captures nothing, so it converts to the plain callback pointer EnumWindows needs.
    // The vector reaches it through LPARAM, and returning TRUE keeps the walk going over every
    // top-level window.
    EnumWindows(
        [](HWND h, LPARAM p) -> BOOL {
            if (IsWindowVisible(h))
                reinterpret_cast<std::vector<HWND> *>(p)->push_back(h);
            return TRUE;
        },
        LPARAM(&out));
    return out;
}

HWND FindEdit(int id)
{
    // Carries the wanted id in, and the match out, through the callback's LPARAM.
    struct Search {
        int id;
        HWND found;
    } search{id, nullptr};
    for (HWND top : TopWindows()) {
        EnumChildWindows(
            top,
            [](HWND h, LPARAM p) -> BOOL {
                auto *s = reinterpret_cast<Search *>(p);
                // Thirty-two characters are enough to compare against Edit; a longer class name is
                // cut short and cannot match.
                wchar_t cls[32];
                if (GetDlgCtrlID(h) == s->id && GetClassNameW(h, cls, 32) && lstrcmpiW(cls, L"Edit") == 0) {
                    s->found = h;
                    // FALSE stops this window's child walk at the first match, so the first
                    // top-level window in enumeration order that holds one wins.
                    return FALSE;
                }
                return TRUE;
            },
            LPARAM(&search));
        if (search.found)
            return search.found;
    }
    return nullptr;
}

void Print(const std::string &s) { std::fwrite(s.data(), 1, s.size(), stdout); }

} // namespace

int wmain(int argc, wchar_t **argv)
{
    // With no arguments cmd is empty, falls through to the usage message and exits with 2.
    const std::wstring cmd = argc > 1 ? argv[1] : L"";
    if (cmd == L"windows") {
        for (HWND h : TopWindows()) {
            wchar_t cls[128] = {}, title[512] = {};
            GetClassNameW(h, cls, 128);
            GetWindowTextW(h, title, 512);
            RECT r{};
            GetWindowRect(h, &r);
            // One tab-separated line per window: class, title, then left, top, width and height.
            // For example, a window from (10,20) to (810,620) prints 10 20 800 600.
            Print(Utf8(cls) + "\t" + Utf8(title) + "\t" + std::to_string(r.left) + " " + std::to_string(r.top) + " "
                  + std::to_string(r.right - r.left) + " " + std::to_string(r.bottom - r.top) + "\n");
        }
        return 0;
    }
    if ((cmd == L"get" && argc == 3) || (cmd == L"set" && argc == 4)) {
        // _wtoi yields 0 for a non-numeric ID, so the search then looks for control id 0.
        HWND edit = FindEdit(_wtoi(argv[2]));
        if (!edit) {
            std::fprintf(stderr, "no edit box %ls\n", argv[2]);
            return 1;
        }
        if (cmd == L"get") {
            // WM_GETTEXTLENGTH leaves out the terminator, hence the extra slot. WM_GETTEXT returns
            // the count copied without the terminator, and the resize drops it before printing.
            std::wstring text(std::size_t(SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0)) + 1, L'\0');
            const LRESULT n = SendMessageW(edit, WM_GETTEXT, WPARAM(text.size()), LPARAM(text.data()));
            text.resize(std::size_t(n));
            Print(Utf8(text));
            return 0;
        }
        FILE *f = _wfopen(argv[3], L"rb");
        if (!f)
            return 1;
        std::string bytes;
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
            bytes.append(buf, n);
        std::fclose(f);
        // The converted text lives until the end of this statement, which outlasts the synchronous
        // SendMessageW. A zero result means the control refused the text, and the helper exits
        // with 1.
        return SendMessageW(edit, WM_SETTEXT, 0, LPARAM(Wide(bytes).c_str())) ? 0 : 1;
    }
    std::fprintf(stderr, "usage: amor-wingen-probe windows | get ID | set ID FILE\n");
    return 2;
}
