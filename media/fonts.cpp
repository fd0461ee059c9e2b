// SPDX-License-Identifier: GPL-3.0-or-later
#include "fonts.h"

#include <QDirIterator>
#include <QFontDatabase>

namespace amor {

void RegisterEmbeddedFonts()
{
    // Every face that the linked font library carries under :/fonts, once per process.
    static const bool registered = [] {
        QStringList faces;
        QDirIterator it(QStringLiteral(":/fonts"), QDir::Files);
        while (it.hasNext())
            faces << it.next();
        faces.sort();
        for (const QString &face : faces)
            QFontDatabase::addApplicationFont(face);
        return true;
    }();
    (void)registered;
}

} // namespace amor
