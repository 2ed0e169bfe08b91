// Runs the bundle's MIDI scripts while another library's lua_* functions are in the global
// scope: loads that library RTLD_GLOBAL, then the bundle, and checks that a user script ran at
// start-up and from a controller callback. Usage: isolation_loader <foreign lua> <bundle>.
#include "host/ScopedInstance.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Returns the exit code, so main can either return it at once or keep it until its clean-up is
// done.
int Fail(const char* what) {
    std::fprintf(stderr, "isolation: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return Fail("usage: isolation_loader <foreign lua> <bundle>");
    // Loaded before the bundle and with RTLD_GLOBAL, so that its lua_* symbols are already
    // candidates when the bundle's own references are bound.
    void* foreign = dlopen(argv[1], RTLD_NOW | RTLD_GLOBAL);
    if (!foreign)
        return Fail(dlerror());
    // Proves the premise: the default scope must find the same address as the library's own
    // handle. Otherwise the run could pass with no competing Lua in place.
    if (!dlsym(RTLD_DEFAULT, "lua_gettop") || dlsym(RTLD_DEFAULT, "lua_gettop") != dlsym(foreign, "lua_gettop"))
        return Fail("the foreign lua_gettop is not the global one");

    // mkdtemp overwrites the X characters in place, so this must be a writable array, and home
    // points into it.
    char pattern[] = "/tmp/tl-isolation-XXXXXX";
    const char* home = mkdtemp(pattern);
    if (!home)
        return Fail("no temporary folder");
    const std::string scripts = std::string(home) + "/Quendel/Tidelock DC/Scripts";
    // mkdir creates one level at a time, so the parents come first.
    mkdir((std::string(home) + "/Quendel").c_str(), 0700);
    mkdir((std::string(home) + "/Quendel/Tidelock DC").c_str(), 0700);
    mkdir(scripts.c_str(), 0700);
    // Must be set before the instance is created, because the start-up script is looked up then.
    setenv("XDG_DATA_HOME", home, 1);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // script before the bundle can read it.
    std::ofstream(scripts + "/x.lua") << R"(
        -- The standard libraries and the API, at start-up.
        setParameter('Output Positive L', tonumber(string.format('%.2f', 0.25)))
        requestCC(20, function(channel, controller, value)
            setParameter('Output Positive L', value / 127)
        end)
    )";

    // From here on failures are recorded and not returned, so the temporary folder is still
    // removed.
    int result = 0;
    {
        // The inner scope destroys the instance before its script folder is deleted.
        TLHost::ScopedInstance dc(argv[2], "TL DC");
        if (std::fabs(dc->getParamNormalized(0) - 0.25) > 1e-6)
            result = Fail("the start-up script did not run");
        // Hidden parameter 10002 + 20 carries controller 20. A normalized 1.0 reaches the script
        // as 127, and 127 / 127 sets parameter 0 to 1.0, which differs from the 0.25 set at
        // start-up.
        dc->inputParameterChanges().addPoint(10002 + 20, 0, 1.0);
        dc->process(64);
        // Checked only if the first test passed, so one broken script run is reported once.
        if (result == 0 && std::fabs(dc->getParamNormalized(0) - 1.0) > 1e-6)
            result = Fail("the controller callback did not run");
    }
    const int ignored = std::system((std::string("rm -rf '") + home + "'").c_str());
    (void)ignored;
    if (result == 0)
        std::printf("isolation: scripts ran beside a foreign Lua\n");
    return result;
}
