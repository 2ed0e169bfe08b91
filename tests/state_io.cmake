# The host state calls on the plug-in object, with memory and fake host streams.
tl_add_test(state_io_test SOURCES state_io_test.cpp LIBS tl_plugin_dc tl_host)

# The state fuzzer: arbitrary bytes as a host state stream for every built class (the first byte
# picks the class).
include(${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fuzz.cmake)
tl_add_fuzz_test(state_fuzz MAX_LEN 16384)
