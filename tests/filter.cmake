tl_add_test(filter_test SOURCES filter_test.cpp LIBS tl_dsp)
