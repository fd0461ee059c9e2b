// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sender's own picture and song: checked when chosen, made ready to be carried
// inside a show program (a picture wider than the show needs is scaled down and
// re-encoded), and the choice remembered between runs beside the settings store.
#include "carried.h"
#include "expected.h"

#include <QByteArray>
#include <QString>

namespace amor {

// Pictures wider than this are scaled down to it (the largest screens the show is
// made for) and re-encoded.
inline constexpr int kOwnPictureMaxWidth = 2560;

// Why a file is refused, for the command line (English) and the window (Chinese).
struct MediaRefusal {
    QString en;
    QString zh;
};

// Reads and checks a picture file: at most 20 MB, a JPEG or PNG that decodes. Gives
// the bytes to carry (the file's own, or a scaled-down JPEG or PNG), or a clear
// line (with the limits) saying why it is refused.
Expected<carried::Entry, MediaRefusal> PrepareOwnPicture(const QString &path);
// Reads and checks a song file: at most 20 MB, an MP3 (MPEG audio Layer III frames,
// as both shows' players decode them). Gives the bytes to carry or why not.
Expected<carried::Entry, MediaRefusal> PrepareOwnMusic(const QString &path);

// The own media chosen, as files.
struct OwnMediaChoice {
    QString picture; // empty: none
    QString music;
    bool empty() const { return picture.isEmpty() && music.isEmpty(); }
};

// Checks and reads both files of a choice (an empty one is left out) and gives the
// media to carry, or the first refusal.
Expected<carried::Media, MediaRefusal> PrepareOwnMedia(const OwnMediaChoice &choice);

// The area to append after a show program (empty for no media).
QByteArray OwnMediaArea(const carried::Media &media);

// The choice remembered in "ownmedia.ini" in the settings store's folder (a file of
// its own: the store's files keep their format).
OwnMediaChoice LoadOwnMediaChoice(const QString &storeFolder);
bool SaveOwnMediaChoice(const QString &storeFolder, const OwnMediaChoice &choice);

} // namespace amor
