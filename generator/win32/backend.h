// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Everything the Windows generator's windows and command line need from the
// generator's logic, in plain C++ with UTF-16 texts: the saved texts (the
// two-file store beside the program), the one-generator-at-a-time lock, the
// default texts, the checks of the texts, the desktop folder and writing a show
// program. The windows hold no store, codec or file code of their own.
#include "core/generator/texts.h"
#include "texttable.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace amor::wingen {

// The four texts as the windows hold them: UTF-16, lines separated by CR LF.
struct Texts {
    std::wstring confession, closing, heartWords, afterFlowers;
    bool operator==(const Texts &) const = default;
    std::wstring &operator[](TextId id) { return this->*kMembers[std::size_t(id)]; }
    const std::wstring &operator[](TextId id) const { return this->*kMembers[std::size_t(id)]; }

private:
    static constexpr std::wstring Texts::*kMembers[kTextCount] = {&Texts::confession, &Texts::closing,
                                                                  &Texts::heartWords, &Texts::afterFlowers};
};

// The texts a new store starts with, and the configuration window's reset.
const Texts &DefaultTexts();

// A text's name (表白的话, ...): its store field and its page caption.
std::wstring KeyOf(TextId id);

// UTF-16 <-> UTF-8 (a lone surrogate is kept in its three-byte form, as the
// core's texts hold it: see core/generator/texts.h).
std::string ToUtf8(std::wstring_view text);
std::wstring FromUtf8(std::string_view utf8);
// The texts as the core holds them (UTF-8) and back.
gen::Texts ToCoreTexts(const Texts &texts);
Texts FromCoreTexts(const gen::Texts &texts);
// The texts' codec: UTF-16 <-> GB18030 bytes.
std::string EncodeText(std::wstring_view text);
std::wstring DecodeText(std::string_view bytes);

// Why the texts cannot be saved or written into a show: the first failing text
// in content-block order, in the configuration window's Chinese wording and the
// command line's English one. Nothing when all four pass.
struct TextFault {
    TextId id;
    std::wstring chinese;
    std::string english;
};
std::optional<TextFault> CheckTexts(const Texts &texts);

// The characters of text that the Windows show cannot draw with the faces it
// carries (it shows a box for each), each once, in the order they first appear.
std::wstring UncoveredCharacters(std::wstring_view text);
// The characters as the sender reads them, each with its code: "𠀀 (U+20000)".
std::wstring DescribeCharacters(std::wstring_view chars);

// --- The store -----------------------------------------------------------------

enum class StoreProblem {
    Busy,           // another generator holds the folder
    Damaged,        // the files exist but do not open
    Unreadable,     // the files or the folder may not be read
    CompanionOnly,  // bak.EDT without bak.qy
    CannotCreate,   // no store yet, and none could be written
};

// What the windows show for a problem (notice title and text, and whether it is
// an error or only a note).
struct StoreNoticeText {
    bool error;
    std::wstring title;
    std::wstring text;
};
StoreNoticeText StoreNotice(StoreProblem problem);
// The command line's line for it.
std::string StoreProblemMessage(StoreProblem problem, const std::wstring &folder);

class Store {
public:
    // folder: where bak.qy and bak.EDT live; empty for the program's own folder,
    // or %APPDATA%\Amorbox when the program's folder cannot be written.
    explicit Store(std::wstring folder = {});
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    const std::wstring &folder() const { return folder_; }
    // Takes the folder for this run (one generator at a time); opening does it
    // first. Nothing when it is ours.
    std::optional<StoreProblem> claim();
    // Opens the store, creating it with the default texts when there is none.
    // Files that do not open are left exactly as they are.
    std::optional<StoreProblem> open();
    bool isOpen() const { return open_; }
    // The stored record (empty texts when not open).
    Texts texts() const;
    // Writes the texts (crash-safe: the old or the new pair survives). False with
    // the reason in *why when it fails.
    bool save(const Texts &texts, std::string *why = nullptr);

private:
    struct Impl;
    std::wstring folder_;
    bool open_ = false;
    Impl *impl_ = nullptr;
};

// --- Generation ------------------------------------------------------------------

inline constexpr wchar_t kProgramFileName[] = L"amor.exe";

// The desktop folder with a trailing "\" (empty when the system does not know one).
std::wstring DesktopFolderText();
// A folder text naming an existing file or folder without a trailing "\" gets one.
std::wstring CorrectFolderText(const std::wstring &text);

// The carried show program (the Windows show as built) and where its placeholder
// lies (-1 unless it occurs exactly once).
std::string_view CarriedShowImage();
std::int64_t PlaceholderOffset();
// The bold serif face the windows draw with: the carried show's own copy of it,
// found by its size and SHA-256 so that the file is not carried twice (empty when
// the show does not hold it).
std::string_view ShowSerifFace();

// --- The sender's own picture and song ---------------------------------------------

// The own media chosen, as files (empty: none), remembered in "ownmedia.ini" in
// the store's folder.
struct OwnMediaChoice {
    std::wstring picture;
    std::wstring music;
    bool empty() const { return picture.empty() && music.empty(); }
};
OwnMediaChoice LoadOwnMediaChoice(const std::wstring &storeFolder);
bool SaveOwnMediaChoice(const std::wstring &storeFolder, const OwnMediaChoice &choice);

// Why a file is refused (Chinese for the windows, English for the command line).
struct MediaRefusal {
    std::wstring zh;
    std::string en;
};
// Reads and checks both files of a choice (at most 20 MB each; a JPEG or PNG, one
// wider than 2560 pixels scaled down and encoded again; an MP3) and gives the area
// to carry after the show (empty for no media). Needs COM on the thread (WIC).
std::optional<MediaRefusal> PrepareOwnArea(const OwnMediaChoice &choice, std::string *area);

struct Generated {
    bool ok = false;
    std::wstring path;      // the file written
    std::wstring reasonZh;  // why not, in Chinese (one line)
    std::string reasonEn;   // why not, in English (one line)
};
// Builds the block from texts, patches a fresh copy of the carried show at its
// placeholder and writes it as folderText() + "amor.exe": into a new temporary
// file beside it, flushed, then moved over it. folderText is read after the block
// is built (the window stays live meanwhile through pump). ownArea (the sender's
// own media, see PrepareOwnArea) is written after the whole show.
Generated GenerateShow(const Texts &texts, const std::function<std::wstring()> &folderText,
                       const std::function<void()> &pump = {}, std::string_view ownArea = {});

// Reads the texts of a written show program (the Windows show this generator
// carries, matched outside its block). False with the reason. ownArea (when
// given) gets what follows the show: the sender's own media, empty for none.
bool InspectShow(const std::wstring &path, Texts *texts, std::string *why, std::string *ownArea = nullptr);
// The lines that tell the own media of an area ("carried: picture, JPEG, 123 bytes,
// CRC-32 0a1b2c3d"), or false with why when it is damaged.
bool DescribeOwnArea(std::string_view area, std::vector<std::string> *lines, std::string *why);

} // namespace amor::wingen
