# Every class the bundle's factory offers, each through the test host: buses, allocation on the
# audio thread, state round trip, non-finite inputs, zero-length and missing-buffer blocks.
tl_add_test(every_class_test SOURCES every_class_test.cpp support/AllocationCounter.cpp LIBS tl_host)
add_dependencies(every_class_test Tidelock)
