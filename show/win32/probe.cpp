// SPDX-License-Identifier: GPL-3.0-or-later
// amor-win32-probe: runs the Windows platform layer's pieces one by one and writes
// what they produce into the current folder, so that tests on the build machine
// (under Wine) can compare them with what the Linux build produces.
//
//   amor-win32-probe media     carried files: name, size, FNV-1a hash (media.txt)
//   amor-win32-probe pictures  every carried picture decoded (pictures.txt, p<i>.raw)
//   amor-win32-probe text      fonts, text sizes and the drawn captions (text.txt, text*.raw)
//   amor-win32-probe codec     gb18030.in decoded to UTF-8 (gb18030.out) and back (gb18030.back)
//   amor-win32-probe slot      the content slot's length and hash (slot.txt)
//   amor-win32-probe clock     200 pumped waits of 10 ms and two timers (sched.txt)
//   amor-win32-probe all       all of the above
//   amor-win32-probe window MS a full-screen layer and a picture window for MS ms
//   amor-win32-probe changed   where a picture changed, for a table of changes (stdout)
//
// Raw pictures: "<w> <h>\n" then w*h premultiplied BGRA pixels.
#include "canvas.h"
#include "clock.h"
#include "image.h"
#include "carriedmedia.h"
#include "show/win32/music.h"
#include "show/win32/slot.h"
#include "text.h"
#include "window.h"

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace amor;
using namespace amor::win32;

namespace {

std::uint32_t Fnv(const std::uint8_t *p, std::size_t n)
{
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * 16777619u;
    return h;
}

bool WriteRaw(const char *path, const Image &img)
{
    FILE *f = std::fopen(path, "wb");
    if (!f)
        return false;
    std::fprintf(f, "%d %d\n", img.width, img.height);
    std::fwrite(img.pixels.data(), 4, img.pixels.size(), f);
    return std::fclose(f) == 0;
}

std::string ReadFile(const char *path)
{
    std::string out;
    FILE *f = std::fopen(path, "rb");
    if (!f)
        return out;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    std::fclose(f);
    return out;
}

void WriteFile(const char *path, const std::string &bytes)
{
    FILE *f = std::fopen(path, "wb");
    if (!f)
        return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

int Media()
{
    FILE *out = std::fopen("media.txt", "wb");
    ForEachCarriedMedia([&](std::string_view name, Blob b) {
        std::fprintf(out, "%.*s %zu %08x\n", int(name.size()), name.data(), b.size, Fnv(b.data, b.size));
    });
    std::fclose(out);
    return 0;
}

int Pictures()
{
    FILE *out = std::fopen("pictures.txt", "wb");
    int i = 0;
    ForEachCarriedMedia([&](std::string_view name, Blob b) {
        if (name.substr(0, 6) != ":/show" || name == ":/show/music")
            return;
        const DWORD t0 = GetTickCount();
        const Image img = DecodePicture(b.data, b.size);
        const DWORD ms = GetTickCount() - t0;
        char file[32];
        std::snprintf(file, sizeof file, "p%d.raw", i);
        WriteRaw(file, img);
        std::fprintf(out, "%.*s %s %d %d %lu\n", int(name.size()), name.data(), file, img.width, img.height,
                     static_cast<unsigned long>(ms));
        ++i;
    });
    std::fclose(out);
    return 0;
}

int Text()
{
    FILE *out = std::fopen("text.txt", "wb");
    std::fprintf(out, "fonts %d\n", LoadCarriedFonts() ? 1 : 0);
    const std::string lines = ReadFile("text.in"); // UTF-8 lines: family|pixels|text
    std::size_t at = 0;
    int drawn = 0;
    while (at < lines.size()) {
        std::size_t end = lines.find('\n', at);
        if (end == std::string::npos)
            end = lines.size();
        const std::string line = lines.substr(at, end - at);
        at = end + 1;
        const std::size_t a = line.find('|'), b = line.find('|', a + 1);
        if (a == std::string::npos || b == std::string::npos)
            continue;
        FontSpec style{FromUtf8(line.substr(0, a)), std::atoi(line.substr(a + 1, b - a - 1).c_str()), true};
        const std::wstring text = FromUtf8(line.substr(b + 1));
        const TextSize size = MeasureText(style, text);
        std::fprintf(out, "size %d %d", size.width, size.height);
        for (const char32_t c : MissingCharacters(style, text)) // drawn as boxes
            std::fprintf(out, " %X", unsigned(c));
        std::fprintf(out, "\n");
        // Every caption drawn: text.raw, text1.raw, text2.raw...
        const std::string raw = drawn == 0 ? "text.raw" : "text" + std::to_string(drawn) + ".raw";
        WriteRaw(raw.c_str(), RenderText(style, text, 0xff0000));
        ++drawn;
    }
    std::fclose(out);
    return 0;
}

int Codec()
{
    const std::wstring text = DecodeGb18030(ReadFile("gb18030.in"));
    WriteFile("gb18030.out", ToUtf8(text));
    WriteFile("gb18030.back", EncodeGb18030(text));
    return 0;
}

int Slot()
{
    const std::string block = ReadContentSlot();
    FILE *out = std::fopen("slot.txt", "wb");
    std::fprintf(out, "%zu %08x\n", block.size(),
                 Fnv(reinterpret_cast<const std::uint8_t *>(block.data()), block.size()));
    std::fclose(out);
    return 0;
}

int Clock()
{
    Win32EventClock events;
    RealScheduler sched(events);
    std::vector<int> fired;
    const int a = sched.startTimer(25, true, [&] { fired.push_back(1); });
    sched.startTimer(60, false, [&] { fired.push_back(2); });
    const std::int64_t start = sched.nowMs();
    for (int i = 0; i < 200; ++i)
        sched.wait(10);
    const std::int64_t elapsed = sched.nowMs() - start;
    sched.stopTimer(a);
    int ones = 0, twos = 0;
    for (int f : fired)
        (f == 1 ? ones : twos)++;
    const auto &l = events.lateness();
    FILE *out = std::fopen("clock.txt", "wb");
    std::fprintf(out, "elapsed %lld\nrepeating %d\nsingle %d\nwaits %lld\nmean_late_us %lld\nmax_late_us %lld\n",
                 static_cast<long long>(elapsed), ones, twos, static_cast<long long>(l.waits),
                 static_cast<long long>(l.waits ? l.sumUs / l.waits : 0), static_cast<long long>(l.maxUs));
    const std::int64_t b0 = sched.nowMs();
    sched.busyWait(30);
    std::fprintf(out, "busy %lld\n", static_cast<long long>(sched.nowMs() - b0));
    std::fclose(out);
    return 0;
}

// A full-screen colour-keyed layer over a grey start window, text and a
// half-transparent square on it, and a picture window fading in above.
int Window(int ms)
{
    LoadCarriedFonts();
    const Rect screen = ScreenRect();
    LayerWindow start(screen, false, L"I Amor You", LayerWindow::Kind::Opaque);
    Fill(start.surface(), screen, 0xff4060a0);
    start.show();

    LayerWindow layer(screen, true);
    Image &s = layer.surface();
    Fill(s, screen, 0xff808000); // the key colour: fully transparent once keyed out
    Fill(s, Rect{40, 40, 200, 200}, 0x80800000); // half-transparent red
    const Image text = RenderText(FontSpec{L"Noto Serif CJK SC", 40, true}, L"我爱你 Amor", 0xff0000);
    DrawImage(s, Rect{300, 60, text.width, text.height}, text, 255, screen);
    KeyOut(s, 0x808000, screen);
    layer.show();
    layer.raise();

    LayerWindow picture(Rect{screen.w / 2 - 200, screen.h / 2 - 186, 400, 372}, true);
    const Blob gif = CarriedMedia(":/show/opening");
    const Image frame = DecodePicture(gif.data, gif.size);
    Fill(picture.surface(), Rect{0, 0, 400, 372}, 0xff000000);
    DrawImage(picture.surface(), Rect{0, 0, 400, 372}, frame, 255, Rect{0, 0, 400, 372});
    picture.setAlpha(0);
    picture.show();
    picture.raise();

    Win32EventClock events;
    RealScheduler sched(events);
    for (int a = 1; a <= 255; a += 5) {
        picture.setAlpha(a);
        sched.wait(10);
    }
    picture.setAlpha(255);
    // Close requests are refused.
    PostMessageW(layer.handle(), WM_CLOSE, 0, 0);
    PostMessageW(picture.handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
    std::printf("window shown\n");
    std::fflush(stdout);
    const std::int64_t end = sched.nowMs() + ms;
    while (sched.nowMs() < end)
        sched.wait(20);
    std::printf("refused %d %d\n", layer.refusedCloses(), picture.refusedCloses());
    std::printf("alive %d %d\n", IsWindow(layer.handle()) ? 1 : 0, IsWindow(picture.handle()) ? 1 : 0);
    return 0;
}

// Each case changes a few pixels of a 100 x 70 picture and prints the areas
// ChangedAreas finds inside the given area (squares of 32): "<case>: x,y,w,h ...".
int Changed()
{
    struct Case {
        const char *name;
        Rect area;
        std::vector<Point> pixels;
    };
    const Case cases[] = {
        {"none", Rect{0, 0, 100, 70}, {}},
        {"one", Rect{0, 0, 100, 70}, {{40, 5}}},
        {"corners", Rect{0, 0, 100, 70}, {{0, 0}, {99, 69}}},
        {"run", Rect{0, 0, 100, 70}, {{10, 40}, {40, 40}, {70, 40}}},
        {"stack", Rect{0, 0, 100, 70}, {{5, 5}, {5, 40}, {5, 69}}},
        {"inside", Rect{10, 10, 50, 50}, {{59, 59}, {80, 20}}},
    };
    for (const Case &c : cases) {
        Image img;
        img.width = 100;
        img.height = 70;
        img.pixels.assign(100 * 70, 0xff000000u);
        std::vector<std::uint32_t> before;
        CopyArea(img, c.area, before);
        for (const Point &p : c.pixels)
            img.row(p.y)[p.x] = 0xffffffffu;
        std::printf("%s:", c.name);
        for (const Rect &r : ChangedAreas(img, c.area, before))
            std::printf(" %d,%d,%d,%d", r.x, r.y, r.w, r.h);
        std::printf("\n");
    }
    return 0;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::wstring cmd = argc > 1 ? argv[1] : L"";
    int code = 2;
    if (cmd == L"media")
        code = Media();
    else if (cmd == L"pictures")
        code = Pictures();
    else if (cmd == L"text")
        code = Text();
    else if (cmd == L"codec")
        code = Codec();
    else if (cmd == L"slot")
        code = Slot();
    else if (cmd == L"clock")
        code = Clock();
    else if (cmd == L"all")
        code = Media() | Pictures() | Text() | Codec() | Slot() | Clock();
    else if (cmd == L"changed")
        code = Changed();
    else if (cmd == L"window")
        code = Window(argc > 2 ? _wtoi(argv[2]) : 3000);
    else
        std::fprintf(stderr, "amor-win32-probe: media|pictures|text|codec|slot|clock|changed|window MS\n");
    CoUninitialize();
    return code;
}
