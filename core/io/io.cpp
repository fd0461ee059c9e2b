// SPDX-License-Identifier: GPL-3.0-or-later
// The parts of io.h that are the same on every system.
#include "io.h"

namespace amor::io {

// Fault::Other and any value outside the listed cases share "input/output error".
const char *FaultName(Fault fault)
{
    switch (fault) {
    case Fault::None: return "no error";
    case Fault::NotFound: return "not found";
    case Fault::NoPermission: return "permission denied";
    case Fault::DiskFull: return "disk full";
    case Fault::NotRegular: return "not a regular file";
    case Fault::Busy: return "in use by another program";
    case Fault::ReadOnly: return "read-only medium";
    case Fault::TooLarge: return "too large";
    case Fault::Other: break;
    }
    return "input/output error";
}

std::string PathText(const Path &path)
{
    // u8string holds char8_t, so its bytes are copied unchanged into a std::string.
    const std::u8string u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

Path CanonicalFolder(const Path &folder)
{
    std::error_code ec;
    // canonical needs the folder to exist, so a missing one falls back to absolute, then to the
    // path as given. lexically_normal drops "." and ".." parts either way.
    Path c = std::filesystem::canonical(folder, ec);
    if (ec || c.empty()) {
        c = std::filesystem::absolute(folder, ec);
        if (ec)
            c = folder;
    }
    return c.lexically_normal();
}

bool FolderLock::covers(const Path &path) const
{
    std::error_code ec;
    Path absolute = std::filesystem::absolute(path, ec);
    if (ec)
        return false;
    // Only the parent is compared, so a file in a subfolder is not covered. folder_ was resolved
    // through CanonicalFolder, which keeps both sides comparable.
    return CanonicalFolder(absolute.parent_path()) == folder_;
}

} // namespace amor::io
