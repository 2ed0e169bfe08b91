# The OSC helper and server: commands, script paths, QNDL addresses, touch input and sendOSC,
# driven by a loopback client.
tl_add_test(osc_test SOURCES osc_test.cpp LIBS tl_runtime tl_host)
tl_add_test(osc_qndl_test SOURCES osc_qndl_test.cpp LIBS tl_runtime tl_host)

# The received-packet fuzzer: arbitrary bytes as one datagram for a DC instance's server. Lua
# frees what a call into the scripts allocates (interned names, argument and result values) only
# in some later collection, so most inputs that reach Lua would look like a leak and be run again
# under the leak checker: leaks are looked for once, at the end of the run.
include(${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fuzz.cmake)
tl_add_fuzz_test(osc_fuzz MAX_LEN 4096 ARGS -detect_leaks=0)
