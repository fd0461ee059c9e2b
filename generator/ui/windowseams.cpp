// SPDX-License-Identifier: GPL-3.0-or-later
#include "windowseams.h"

namespace amor {

// Looks up the context's extension; when it is absent or is not a WindowSeams, a new empty one
// replaces it and the context owns it.
WindowSeams &WindowSeamsOf(GeneratorContext &context)
{
    auto *seams = dynamic_cast<WindowSeams *>(context.extension());
    if (!seams) {
        auto made = std::make_unique<WindowSeams>();
        seams = made.get();
        context.setExtension(std::move(made));
    }
    return *seams;
}

} // namespace amor
