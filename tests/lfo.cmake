# The LFO and Step LFO plug-ins, driven directly block by block, and their signal kernels.
tl_add_test(lfo_test SOURCES lfo_test.cpp LIBS tl_plugin_lfo tl_host)
tl_add_test(steplfo_test SOURCES steplfo_test.cpp support/AllocationCounter.cpp LIBS tl_plugin_steplfo tl_host)
