tl_add_test(signal_test SOURCES signal_test.cpp LIBS tl_dsp)
