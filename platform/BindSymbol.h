#pragma once
// Fills a function pointer from a library opened with dlopen; false when the library lacks the
// symbol (the pointer is then null). For the libraries loaded at run time (Lua, RtMidi).
#include <dlfcn.h>

namespace QN {

template <class F>
bool BindSymbol(void* library, F& slot, const char* name) {
    void* symbol = dlsym(library, name);
    slot = reinterpret_cast<F>(symbol);
    return symbol != nullptr;
}

} // namespace QN
