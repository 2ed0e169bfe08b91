// Leak reports from inside Mesa's GL driver (allocations it keeps until process exit) are not
// ours: LeakSanitizer skips stacks in the driver's libraries only. The driver is kept loaded so
// its frames still have names when the leak check runs after exit.
#include <dlfcn.h>

extern "C" const char* __lsan_default_suppressions() {
    return "leak:swrast_dri.so\n"
           "leak:libGLX_mesa.so\n"
           "leak:libLLVM\n"
           "leak:libglapi.so\n";
}

namespace {

const bool g_driverKept = [] {
    dlopen("libGLX_mesa.so.0", RTLD_NOW | RTLD_NODELETE);
    dlopen("swrast_dri.so", RTLD_NOW | RTLD_NODELETE | RTLD_GLOBAL);
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE | RTLD_GLOBAL);
    return true;
}();

} // namespace
