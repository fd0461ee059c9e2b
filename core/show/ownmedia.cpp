// SPDX-License-Identifier: GPL-3.0-or-later
#include "ownmedia.h"

#include "core/base/mediacheck.h"
#include "platform.h"
#include "trace.h"

namespace amor::show {

namespace {

bool TakePicture(Platform &platform, const std::string &id, const std::string &bytes)
{
    // The size is checked first, so oversized bytes are never probed. addPicture() is reached only
    // after the probe accepts, so a rejected picture is never registered.
    return bytes.size() <= mediacheck::kMaxFileBytes
           && mediacheck::PictureAcceptable(mediacheck::ProbePicture(bytes)) && platform.addPicture(id, bytes);
}

} // namespace

BackdropChoice ChooseBackdrop(Platform &platform, const std::string &carriedPicture, const std::string &builtInId,
                              Trace *trace)
{
    // The built-in id is the fallback, with no file name.
    BackdropChoice choice{builtInId, "built-in", {}};
    for (const char *name : kPictureNames) {
        const auto bytes = platform.readRegularFile(name, mediacheck::kMaxFileBytes);
        // Both names register under the same id. The first one accepted ends the loop, so
        // "picture" is not read when "picture.jpg" works. readRegularFile() gives nullopt for a
        // missing, linked or oversized entry.
        if (bytes && TakePicture(platform, kBesidePictureId, *bytes)) {
            choice = {kBesidePictureId, "beside", name};
            break;
        }
    }
    // The carried picture is tried only when no beside file was taken, and only when it is
    // non-empty.
    if (choice.source == "built-in" && !carriedPicture.empty() && TakePicture(platform, kCarriedPictureId, carriedPicture))
        choice = {kCarriedPictureId, "carried", {}};
    // A built-in backdrop leaves no trace; "file" appears only for a beside picture.
    if (trace && choice.source != "built-in") {
        TraceFields f{{"source", choice.source}};
        if (!choice.file.empty())
            f.emplace_back("file", choice.file);
        trace->event("backdrop", std::move(f));
    }
    return choice;
}

const std::string &SongToPlay(const std::string &carriedMusic, const std::string &builtInMusic)
{
    // Returns a reference to one of its arguments, so the caller must keep both strings alive
    // while it uses the result.
    if (!carriedMusic.empty() && carriedMusic.size() <= mediacheck::kMaxFileBytes
        && mediacheck::ProbeMp3(carriedMusic).ok)
        return carriedMusic;
    return builtInMusic;
}

} // namespace amor::show
