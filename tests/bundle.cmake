# End-to-end: the built bundle loaded through the test host, as a DAW loads it.
tl_add_test(bundle_test SOURCES bundle_test.cpp LIBS tl_host)
add_dependencies(bundle_test Tidelock)
tl_add_test(audio_alloc_test SOURCES audio_alloc_test.cpp support/AllocationCounter.cpp LIBS tl_host)
add_dependencies(audio_alloc_test Tidelock)
