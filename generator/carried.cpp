// SPDX-License-Identifier: GPL-3.0-or-later
// The show images the generator carries, one per target system. Each is embedded
// by generator/CMakeLists.txt (amor_carry_image) as amor_show_image_<name>_begin
// and _end; adding a target is one line there and one row here.
#include "generation.h"

#define AMOR_CARRIED_IMAGE(name)                                                                                   \
    extern "C" const char amor_show_image_##name##_begin[];                                                        \
    extern "C" const char amor_show_image_##name##_end[];
AMOR_CARRIED_IMAGE(linux)
#undef AMOR_CARRIED_IMAGE

namespace amor {

namespace {

struct CarriedImage {
    const char *target;
    const char *begin;
    const char *end;
};

// The first row is the default target.
const CarriedImage kCarriedImages[] = {
    {"linux", amor_show_image_linux_begin, amor_show_image_linux_end},
};

} // namespace

QStringList CarriedTargets()
{
    QStringList targets;
    for (const CarriedImage &image : kCarriedImages)
        targets.append(QLatin1String(image.target));
    return targets;
}

QString DefaultTarget()
{
    return QLatin1String(kCarriedImages[0].target);
}

QByteArray CarriedShowImage(const QString &target)
{
    const QString name = target.isEmpty() ? DefaultTarget() : target;
    for (const CarriedImage &image : kCarriedImages) {
        if (name != QLatin1String(image.target))
            continue;
        // Read through a barrier: the compiler may assume nothing about the bounds.
        const char *begin = image.begin;
        const char *end = image.end;
        asm volatile("" : "+r"(begin), "+r"(end));
        return QByteArray::fromRawData(begin, end - begin);
    }
    return QByteArray();
}

} // namespace amor
