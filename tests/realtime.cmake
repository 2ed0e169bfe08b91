# The base's shared real-time mechanisms: flush-to-zero around processing, the settings generation.
tl_add_test(realtime_test SOURCES realtime_test.cpp LIBS tl_runtime tl_host)
