// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sender's media carried after a show program, read from a file on Qt's side
// (the show, the render tool and the generator's inspect). The format and its
// checks are the core's (carried.h).
#include "carried.h"

#include <QFile>
#include <QString>

#include <optional>

namespace amor {

struct CarriedRead {
    std::optional<carried::Media> media; // nullopt: none, or a damaged area
    bool present = false;                // an area is there (damaged when media is nullopt)
    QString why;                         // what is wrong with a damaged one
};

// Reads the area at the end of an open file. start: the offset the area begins at
// when the caller knows where the program image ends.
CarriedRead ReadCarriedMedia(QFile &file, std::optional<qint64> start = std::nullopt);
CarriedRead ReadCarriedMedia(const QString &path, std::optional<qint64> start = std::nullopt);

} // namespace amor
