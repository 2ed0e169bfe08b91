# The Voice Controller on the object itself, then through the built bundle.
tl_add_test(voicecontroller_test SOURCES voicecontroller_test.cpp LIBS tl_plugin_voicecontroller tl_host)
tl_add_test(voicecontroller_alloc_test SOURCES voicecontroller_alloc_test.cpp LIBS tl_host tl_state tl_scala)
add_dependencies(voicecontroller_alloc_test Tidelock)
tl_add_test(voicecontroller_bundle_test SOURCES voicecontroller_bundle_test.cpp LIBS tl_host tl_dsp_state tl_platform)
add_dependencies(voicecontroller_bundle_test Tidelock)
