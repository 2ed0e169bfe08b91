# The runtime layer and audio road, driven directly with a recording plug-in.
tl_add_test(parameters_test SOURCES parameters_test.cpp LIBS tl_runtime tl_host)
tl_add_test(message_queue_test SOURCES message_queue_test.cpp LIBS tl_runtime)
tl_add_test(audio_road_test SOURCES audio_road_test.cpp LIBS tl_runtime tl_host)
tl_add_test(smoother_test SOURCES smoother_test.cpp LIBS tl_dsp)
tl_add_test(dc_test SOURCES dc_test.cpp LIBS tl_plugin_dc tl_host)
tl_add_test(instance_lifetime_test SOURCES instance_lifetime_test.cpp LIBS tl_runtime)
tl_add_test(data_to_gui_test SOURCES data_to_gui_test.cpp LIBS tl_plugin_dc)
