tl_add_test(envelope_test SOURCES envelope_test.cpp LIBS tl_dsp)
