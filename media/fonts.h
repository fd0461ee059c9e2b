// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace amor {

// Adds the embedded Chinese font subsets to the application font database, so that
// "Noto Sans CJK SC" (regular and bold) and "Noto Serif CJK SC" (bold) draw GB2312 text
// even where no CJK font is installed (amor_fonts_bold carries the two bold faces only).
// Installed fonts stay the fallback for rarer characters. Safe to call more than once;
// needs a QGuiApplication.
void RegisterEmbeddedFonts();

} // namespace amor
