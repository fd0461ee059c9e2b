// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Why a show program was not written: one code for every cause a sender can act
// on, with what its message names. The words are in messages.h.
#include "core/io/io.h"
#include "texts.h"

#include <cstddef>
#include <string>

namespace amor::gen {

enum class GenerateError {
    None,
    // The texts (see CheckTexts).
    TextTooLong,
    TextBlockMarker,
    TextNulCharacter,
    TextLoneSurrogate,
    PayloadTooLarge, // the texts do not fit into the block together
    // The carried show program.
    NoImage,       // none for the system asked for
    NoPlaceholder, // its placeholder is not there exactly once
    // The folder and the file written (one for each way a write can fail).
    NoFolder,     // no folder was given
    FolderMissing,
    NoPermission,
    DiskFull,
    NotRegular, // a folder, device, FIFO or socket stands where amor.exe goes
    Busy,       // the file is in use by another program
    ReadOnly,   // read-only file system or medium
    WriteFailed, // any other failure while writing
};

// A failure with what its message names; the fields a code does not use stay empty.
struct Failure {
    GenerateError code = GenerateError::None;
    TextId field = TextId::Confession; // the failing text (the texts' codes)
    std::size_t bytes = 0;             // the text's, the payload's or the file's size in bytes
    std::string path;                  // UTF-8: the file or folder concerned (write failures)
    std::string target;                // the system asked for (NoImage)
    std::string reason;                // the system's own words (WriteFailed), UTF-8

    explicit operator bool() const { return code != GenerateError::None; }
};

// The failure of a text check.
GenerateError ErrorOf(TextProblem problem);
Failure FailureOf(const TextFault &fault);
// The code of a write that failed with this file-access fault (WriteFailed for
// a fault no code of its own names).
GenerateError FromIoFault(io::Fault fault);

} // namespace amor::gen
