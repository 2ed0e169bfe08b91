tl_add_test(state_test SOURCES state_test.cpp LIBS tl_state)
