# The OSC helper and server: commands, script paths, QNDL addresses, touch input and sendOSC,
# driven by a loopback client.
tl_add_test(osc_test SOURCES osc_test.cpp LIBS tl_runtime tl_host)
tl_add_test(osc_qndl_test SOURCES osc_qndl_test.cpp LIBS tl_runtime tl_host)
