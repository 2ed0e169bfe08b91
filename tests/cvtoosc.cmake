# The OSC sender with a loopback listener, and the CV To OSC plug-in: its kernel, properties,
# state and the values it sends.
tl_add_test(osc_sender_test SOURCES osc_sender_test.cpp LIBS tl_runtime)
tl_add_test(cvtoosc_test SOURCES cvtoosc_test.cpp LIBS tl_plugin_cvtoosc tl_host)
