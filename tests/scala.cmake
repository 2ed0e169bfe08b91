tl_add_test(scala_test SOURCES scala_test.cpp LIBS tl_scala)
