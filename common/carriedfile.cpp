// SPDX-License-Identifier: GPL-3.0-or-later
#include "carriedfile.h"

namespace amor {

// A size of zero or less returns an empty result (no media, present false). The lambda gives
// carried::Load random access to the file: a failed seek yields an empty string, and a read near
// the end may return fewer bytes than asked.
CarriedRead ReadCarriedMedia(QFile &file, std::optional<qint64> start)
{
    CarriedRead result;
    const qint64 size = file.size();
    if (size <= 0)
        return result;
    auto read = [&file](std::uint64_t offset, std::size_t length) -> std::string {
        if (!file.seek(qint64(offset)))
            return {};
        const QByteArray b = file.read(qint64(length));
        return std::string(b.constData(), size_t(b.size()));
    };
    std::string why;
    std::optional<std::uint64_t> at;
    if (start)
        at = std::uint64_t(*start);
    result.media = carried::Load(std::uint64_t(size), read, at, &why, &result.present);
    // The reason is copied only when media is missing; Load also sets present, which tells a
    // damaged area from none at all.
    if (!result.media)
        result.why = QString::fromStdString(why);
    return result;
}

CarriedRead ReadCarriedMedia(const QString &path, std::optional<qint64> start)
{
    QFile f(path);
    // A file that cannot be opened gives the default result, which reads the same as a file with
    // no area.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return ReadCarriedMedia(f, start);
}

} // namespace amor
