/*
 * Keeps lock and library in one static object, whose destructor closes the library while the lock
 * still exists.
 */
#include "QNgui/FontLock.h"

namespace QN {

namespace {

struct SharedLibrary {
    CriticalSection lock;
    FT_Library library = nullptr; // under lock
    ~SharedLibrary() {
        if (library != nullptr)
            FT_Done_FreeType(library);
    }
};

SharedLibrary g_shared;

} // namespace

CriticalSection& FontLock() { return g_shared.lock; }

FT_Library FontLibrary() {
    // After a failed start the next call tries again.
    if (g_shared.library == nullptr && FT_Init_FreeType(&g_shared.library) != 0)
        g_shared.library = nullptr;
    return g_shared.library;
}

} // namespace QN
