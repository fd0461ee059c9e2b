#include "fonts.h"

#include <QFontDatabase>

namespace amor {

void RegisterEmbeddedFonts()
{
    static const bool registered = [] {
        for (const char *path : {":/fonts/sans-regular", ":/fonts/sans-bold", ":/fonts/serif-bold"})
            QFontDatabase::addApplicationFont(QString::fromLatin1(path));
        return true;
    }();
    (void)registered;
}

} // namespace amor
