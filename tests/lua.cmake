# The MIDI scripting host and API on a plug-in of the real base.
tl_add_test(lua_test SOURCES lua_test.cpp LIBS tl_runtime tl_host)
# The shipped bundle's scripts through the test host.
tl_add_test(lua_bundle_test SOURCES lua_bundle_test.cpp LIBS tl_runtime tl_host)
add_dependencies(lua_bundle_test Tidelock)
tl_add_test(lua_alloc_test SOURCES lua_alloc_test.cpp support/AllocationCounter.cpp LIBS tl_runtime tl_host)
add_dependencies(lua_alloc_test Tidelock)
# Scripts that never end, exhaust memory or exit; the Lua lock on the audio road; closing.
tl_add_test(lua_limits_test SOURCES lua_limits_test.cpp LIBS tl_runtime tl_host)
