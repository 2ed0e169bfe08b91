# The property channel and the listener list, on recording and DC plug-ins.
tl_add_test(properties_test SOURCES properties_test.cpp support/AllocationCounter.cpp LIBS tl_plugin_dc tl_host)
