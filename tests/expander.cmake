tl_add_test(expander_test SOURCES expander_test.cpp LIBS tl_expander)
tl_add_test(expander_serial_test SOURCES expander_serial_test.cpp LIBS tl_expander)
tl_add_test(expander_cv_test SOURCES expander_cv_test.cpp LIBS tl_expander)
