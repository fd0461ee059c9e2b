// SPDX-License-Identifier: GPL-3.0-or-later
// The sender's own media in the core: the carried area (built, found from a file's
// end, refused as a whole when damaged), the picture and MP3 checks, and the order
// a file beside the show, then the carried picture, then the built-in one.
#include "carried.h"
#include "core/base/mediacheck.h"
#include "ownmedia.h"
#include "platform.h"
#include "trace.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

using namespace amor;

namespace {

// Two bytes, most significant first; for example, Be16(900) gives 0x03 0x84.
std::string Be16(unsigned v) { return {char(v >> 8), char(v & 0xff)}; }

// A JPEG's structure (no real pixels): SOI, APP0, a baseline frame header of w x h,
// a scan header, scan data (with a stuffed FF 00) and, when whole, EOI.
std::string Jpeg(int w, int h, bool whole = true)
{
    std::string j = "\xff\xd8";
    j += "\xff\xe0" + Be16(16) + std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14);
    j += "\xff\xc0" + Be16(11) + "\x08" + Be16(unsigned(h)) + Be16(unsigned(w)) + std::string("\x01\x01\x11\x00", 4);
    j += "\xff\xda" + Be16(8) + std::string("\x01\x01\x00\x00\x3f\x00", 6);
    // The scan data is 300 bytes, then FF 00, then 300 more bytes.
    j += std::string(300, '\x55') + std::string("\xff\x00", 2) + std::string(300, '\x2a');
    if (whole)
        j += "\xff\xd9";
    return j;
}

// Builds an 8-byte signature, an IHDR chunk with the width and height, and an IDAT chunk. It ends
// with IEND unless whole is false.
std::string Png(int w, int h, bool whole = true)
{
    // Joins two Be16 halves; for example, be32(13) gives 00 00 00 0D.
    auto be32 = [](std::uint32_t v) { return Be16(v >> 16) + Be16(v & 0xffff); };
    std::string p("\x89PNG\r\n\x1a\n", 8);
    p += be32(13) + "IHDR" + be32(std::uint32_t(w)) + be32(std::uint32_t(h)) + std::string("\x08\x06\0\0\0", 5) + "CRC!";
    p += be32(20) + "IDAT" + std::string(20, 'x') + "CRC!";
    if (whole)
        p += std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12);
    return p;
}

// MPEG-1 Layer III, 128 kbit/s, 44.1 kHz: 417-byte frames (no padding).
std::string Mp3(int frames, bool id3 = false)
{
    std::string m;
    if (id3)
        m += std::string("ID3\x03\0\0\0\0\0\x0a", 10) + std::string(10, '\0');
    for (int i = 0; i < frames; ++i) {
        std::string f(417, char(i));
        f[0] = '\xff';
        f[1] = '\xfb';
        f[2] = '\x90';
        f[3] = '\x64';
        m += f;
    }
    return m;
}

// Returns one carried picture, a 1600 x 900 JPEG, and one carried song of 40 MP3 frames.
carried::Media Both()
{
    carried::Media m;
    m.entries.push_back({carried::Kind::Picture, carried::Format::Jpeg, Jpeg(1600, 900), 0});
    m.entries.push_back({carried::Kind::Music, carried::Format::Mp3, Mp3(40), 0});
    return m;
}

// Loads the area at the end of `file`.
std::optional<carried::Media> LoadFrom(const std::string &file, std::optional<std::uint64_t> start = std::nullopt,
                                       bool *present = nullptr)
{
    // The guard matters because substr throws for an offset past the end. An offset at or beyond
    // the end reads as empty.
    auto read = [&file](std::uint64_t at, std::size_t n) { return at <= file.size() ? file.substr(at, n) : ""; };
    return carried::Load(file.size(), read, start, nullptr, present);
}

const std::string kImage(5000, 'I'); // stands for a program image

} // namespace

TEST(CarriedArea, RoundTripsAfterAnImageAndAddsNothingWithoutMedia)
{
    // With no media, Build adds no bytes, so a program without media keeps its size.
    EXPECT_TRUE(carried::Build({}).empty());
    const std::string area = carried::Build(Both());
    const std::string file = kImage + area;
    // The same file is loaded twice: once found from the end, and once with the exact start given.
    for (const auto start : {std::optional<std::uint64_t>(), std::optional<std::uint64_t>(kImage.size())}) {
        bool present = false;
        const auto got = LoadFrom(file, start, &present);
        ASSERT_TRUE(got);
        EXPECT_TRUE(present);
        ASSERT_EQ(got->entries.size(), 2u);
        EXPECT_EQ(got->find(carried::Kind::Picture)->bytes, Both().entries[0].bytes);
        EXPECT_EQ(got->find(carried::Kind::Music)->bytes, Both().entries[1].bytes);
        // The loaded crc equals Crc32 of the entry's bytes.
        EXPECT_EQ(got->find(carried::Kind::Music)->crc, carried::Crc32(Both().entries[1].bytes));
    }
    bool present = true;
    // A plain image has no area, so Load returns nothing and sets present to false.
    EXPECT_FALSE(LoadFrom(kImage, std::nullopt, &present));
    EXPECT_FALSE(present);
    EXPECT_EQ(carried::Crc32("123456789"), 0xcbf43926u); // the check value of CRC-32/IEEE
}

TEST(CarriedArea, ADamagedOrCutAreaCountsAsNoneAsAWhole)
{
    const std::string area = carried::Build(Both());
    // The offset at which the footer begins within the area.
    const std::size_t footer = area.size() - carried::kFooterSize;
    // XOR with 0x40 changes exactly one bit of one byte. The damaged area is then appended to the
    // image.
    auto flipped = [&](std::size_t at) {
        std::string a = area;
        a[at] = char(a[at] ^ 0x40);
        return kImage + a;
    };
    std::string otherVersion = area;
    // Sets footer byte 12 to 2; this is the case labelled "a later version" below.
    otherVersion[footer + 12] = 2;
    const struct {
        const char *name;
        std::string file;
    } cases[] = {
        {"a byte of the picture flipped", flipped(carried::kEntryHeaderSize + 100)},
        {"a byte of the song flipped", flipped(area.size() - carried::kFooterSize - 10)},
        {"an entry size flipped", flipped(8)},
        {"the count flipped", flipped(footer + 24)},
        {"the checksum flipped", flipped(footer + 29)},
        {"the length flipped", flipped(footer + 17)},
        {"cut in the middle", kImage + area.substr(0, area.size() / 2)},
        {"cut by one byte", kImage + area.substr(0, area.size() - 1)},
        {"the footer alone", kImage + area.substr(footer)},
        {"a later version", kImage + otherVersion},
        {"bytes after the footer", kImage + area + "x"},
    };
    // Every case must be refused with and without a given start, so one damaged entry makes the
    // whole area count as absent.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(LoadFrom(c.file));
        EXPECT_FALSE(LoadFrom(c.file, kImage.size()));
    }
    // Parse says why in a few words.
    std::string why;
    // Replaces the area's last byte with 0x01. Parse must refuse the result and fill why.
    EXPECT_FALSE(carried::Parse(area.substr(0, area.size() - 1) + "\x01", &why));
    EXPECT_FALSE(why.empty());
}

TEST(MediaCheck, PicturesAreKnownByTheirOwnBytesAndMustBeWhole)
{
    // The format comes from the bytes alone. The size is read even from a JPEG cut in its scan,
    // but such a JPEG is not acceptable.
    const struct {
        const char *name;
        std::string bytes;
        mediacheck::PictureFormat format;
        int w, h;
        bool acceptable;
    } cases[] = {
        {"JPEG", Jpeg(1600, 900), mediacheck::PictureFormat::Jpeg, 1600, 900, true},
        {"PNG", Png(640, 480), mediacheck::PictureFormat::Png, 640, 480, true},
        {"JPEG cut in its scan", Jpeg(1600, 900, false), mediacheck::PictureFormat::Jpeg, 1600, 900, false},
        {"JPEG cut in its header", Jpeg(1600, 900).substr(0, 24), mediacheck::PictureFormat::Jpeg, 0, 0, false},
        {"PNG without IEND", Png(640, 480, false), mediacheck::PictureFormat::Png, 640, 480, false},
        {"too many pixels", Jpeg(10000, 10000), mediacheck::PictureFormat::Jpeg, 10000, 10000, false},
        {"GIF", "GIF89a\x10\0\x10\0", mediacheck::PictureFormat::None, 0, 0, false},
        {"text", "hello, this is not a picture", mediacheck::PictureFormat::None, 0, 0, false},
        {"empty", "", mediacheck::PictureFormat::None, 0, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto info = mediacheck::ProbePicture(c.bytes);
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.width, c.w);
        EXPECT_EQ(info.height, c.h);
        EXPECT_EQ(mediacheck::PictureAcceptable(info), c.acceptable);
    }
}

TEST(MediaCheck, AnMp3IsLayerThreeFramesOneAfterAnother)
{
    // The 20-byte tag is skipped and all 40 frames are counted. At 1152 samples a frame, the
    // duration is 46,080,000 / 44,100, which integer division gives as 1044 ms.
    const auto tagged = mediacheck::ProbeMp3(Mp3(40, true));
    EXPECT_TRUE(tagged.ok);
    EXPECT_EQ(tagged.frames, 40);
    EXPECT_EQ(tagged.sampleRate, 44100);
    EXPECT_EQ(tagged.durationMs, 40 * 1152 * 1000 / 44100);
    // A 128-byte trailer beginning with "TAG" after the last frame is allowed.
    EXPECT_TRUE(mediacheck::ProbeMp3(Mp3(40) + "TAG" + std::string(125, ' ')).ok);
    EXPECT_FALSE(mediacheck::ProbeMp3(Mp3(mediacheck::kMinMp3Frames - 1)).ok);
    EXPECT_FALSE(mediacheck::ProbeMp3("RIFF....WAVEfmt " + std::string(5000, '\0')).ok);
    std::string layer2 = Mp3(40);
    // Changes every frame's second header byte, so each frame claims Layer II and the probe must
    // refuse it.
    for (std::size_t i = 0; i < layer2.size(); i += 417)
        layer2[i + 1] = '\xfd'; // Layer II
    EXPECT_FALSE(mediacheck::ProbeMp3(layer2).ok);
    EXPECT_FALSE(mediacheck::ProbeMp3(Jpeg(100, 100)).ok);
}

namespace {

// Files of the show's folder as the platform would see them: a regular file's
// bytes; links and folders are present but never read; a picture decodes when it
// passes the core's checks and is not marked undecodable.
class FolderPlatform : public Platform {
public:
    // regular maps a name to its bytes. added records the bytes addPicture took, keyed by id. Any
    // byte string in undecodable makes addPicture fail.
    std::map<std::string, std::string> regular;
    std::map<std::string, std::string> added;
    std::set<std::string> undecodable;
    mutable int reads = 0;
    // Every write or remove attempt counts here. The backdrop test expects 0, so choosing a
    // backdrop never writes.
    int writes = 0;

    std::optional<std::string> readRegularFile(const std::string &name, std::size_t maxBytes) const override
    {
        ++reads;
        auto it = regular.find(name);
        // A missing file and one larger than maxBytes both read as nothing, just as a failed read
        // would.
        if (it == regular.end() || it->second.size() > maxBytes)
            return std::nullopt;
        return it->second;
    }
    bool addPicture(const std::string &id, const std::string &bytes) override
    {
        if (undecodable.count(bytes))
            return false;
        added[id] = bytes;
        return true;
    }
    // Time stays at 0, and no armed timer ever fires.
    struct NullClock : EventClock {
        std::int64_t nowMs() const override { return 0; }
        void pumpUntil(std::int64_t) override {}
        void processEvents() override {}
        int armTimer(std::int64_t, std::function<void()>) override { return 1; }
        void cancelTimer(int) override {}
    } clockImpl;
    EventClock &clock() override { return clockImpl; }
    std::int64_t wallClockMs() const override { return 0; }
    Date today() const override { return {2026, 12, 12}; }
    Size screenSize() const override { return {1024, 768}; }
    Size measureText(const TextStyle &, const std::string &) const override { return {}; }
    Size pictureSize(const std::string &) const override { return {}; }
    void setScene(const Scene *) override {}
    void createWindow(WindowId, const WindowSpec &) override {}
    void showWindow(WindowId) override {}
    void hideWindow(WindowId) override {}
    void destroyWindow(WindowId) override {}
    void setWindowAlpha(WindowId, int) override {}
    void refreshColourKey(WindowId) override {}
    void invalidate(WindowId, const Rect &) override {}
    void message(const std::string &, const std::string &) override {}
    void trimMemory() override {}
    void playMusic(const std::string &, bool) override {}
    void stopMusic() override {}
    bool entryExists(const std::string &name) const override { return regular.count(name) != 0; }
    bool regularFileHolds(const std::string &, const std::string &) const override { return false; }
    // The comma expression counts the attempt and then reports failure.
    bool writeFile(const std::string &, const std::string &) override { return ++writes, false; }
    bool removeFile(const std::string &) override { return ++writes, false; }
    std::string writePrivateFile(const std::string &) override { return ++writes, std::string(); }
    bool removePrivateFile(const std::string &) override { return ++writes, false; }
    std::string decodeText(const std::string &b) const override { return b; }
    std::string encodeText(const std::string &u) const override { return u; }
};

} // namespace

TEST(OwnBackdrop, ABesideFileWinsThenTheCarriedPictureThenTheBuiltInOne)
{
    const std::string beside = Jpeg(800, 600), other = Png(300, 200), carried = Jpeg(2560, 1440);
    const std::string broken = Jpeg(800, 600, false);
    const struct {
        const char *name;
        std::map<std::string, std::string> files;
        std::string carried;
        bool decodes;
        const char *source;
        const char *file;
    } cases[] = {
        {"picture.jpg", {{"picture.jpg", beside}, {"picture", other}}, carried, true, "beside", "picture.jpg"},
        {"picture", {{"picture", other}}, carried, true, "beside", "picture"},
        {"a cut picture.jpg, then picture", {{"picture.jpg", broken}, {"picture", other}}, carried, true, "beside", "picture"},
        {"not a picture: the carried one", {{"picture.jpg", "plain text"}}, carried, true, "carried", ""},
        {"an empty file", {{"picture.jpg", ""}}, carried, true, "carried", ""},
        {"no file", {}, carried, true, "carried", ""},
        {"nothing carried", {{"picture.jpg", "x"}}, "", true, "built-in", ""},
        {"a carried picture cut short", {}, carried.substr(0, 200), true, "built-in", ""},
        {"nothing that decodes", {{"picture.jpg", beside}}, carried, false, "built-in", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FolderPlatform platform;
        platform.regular = c.files;
        // With both the beside and the carried bytes marked undecodable, every addPicture fails
        // and only the built-in choice is left.
        if (!c.decodes)
            platform.undecodable = {beside, carried};
        Trace trace;
        trace.setCapture(true);
        // "show/backdrop" is the id returned when the built-in picture is chosen.
        const show::BackdropChoice choice = show::ChooseBackdrop(platform, c.carried, "show/backdrop", &trace);
        EXPECT_EQ(choice.source, c.source);
        EXPECT_EQ(choice.file, c.file);
        EXPECT_EQ(platform.writes, 0);
        // The built-in choice adds no picture and traces nothing. Any other choice adds exactly
        // the chosen bytes and traces one "backdrop" event.
        if (choice.source == std::string("built-in")) {
            EXPECT_EQ(choice.id, "show/backdrop");
            EXPECT_TRUE(trace.events().empty());
        } else {
            ASSERT_EQ(platform.added.count(choice.id), 1u);
            EXPECT_EQ(platform.added[choice.id], choice.source == std::string("beside") ? c.files.at(c.file) : c.carried);
            ASSERT_EQ(trace.events().size(), 1u);
            EXPECT_EQ(trace.events()[0].ev, "backdrop");
        }
    }
}

TEST(OwnSong, TheCarriedSongPlaysOnlyWhenItIsAnMp3)
{
    const std::string builtIn = Mp3(30), own = Mp3(50, true);
    // SongToPlay returns a reference to one of its two arguments, so comparing addresses shows
    // which one it picked.
    EXPECT_EQ(&show::SongToPlay(own, builtIn), &own);
    EXPECT_EQ(&show::SongToPlay("", builtIn), &builtIn);
    const std::string notMp3 = Jpeg(100, 100);
    EXPECT_EQ(&show::SongToPlay(notMp3, builtIn), &builtIn);
    // Three 417-byte frames, with the rest of the song cut off.
    const std::string cut = own.substr(0, 417 * 3);
    EXPECT_EQ(&show::SongToPlay(cut, builtIn), &builtIn);
}
