#pragma once
// The process-wide font lock and the one FreeType library that every editor of the process
// shares. The lock serialises every use of the library and of the faces made from it: face
// creation and release, sizing, glyph loading, measuring and layout (main and render threads).
#include "platform/CriticalSection.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace QN {

// Made by a static initialiser when the module loads; lives until process exit.
CriticalSection& FontLock();
// The shared library, made on first use; the caller holds the font lock. None when FreeType
// cannot start.
FT_Library FontLibrary();

} // namespace QN
