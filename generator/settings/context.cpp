// SPDX-License-Identifier: GPL-3.0-or-later
#include "context.h"

namespace amor {

// seams_ is declared before store_, so the pointer handed to the store refers to a member that is
// already constructed.
GeneratorContext::GeneratorContext(const QString &storeFolder) : store_(storeFolder, &seams_) {}

void GeneratorContext::loadTexts()
{
    if (store_.isOpen())
        current_ = store_.storedTexts();
}

Expected<void, QString> GeneratorContext::saveTexts(const ShowTexts &texts)
{
    // current_ changes even when the store's save fails.
    current_ = texts;
    return store_.saveTexts(texts);
}

} // namespace amor
