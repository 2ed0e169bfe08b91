# The AC carrier plug-ins (AC Encoders, SMUX, CV Input) and the Function, on the objects
# themselves; the AC round trip through the bundle as a DAW loads it.
tl_add_test(ac_encoder_test SOURCES ac_encoder_test.cpp LIBS tl_plugin_ac_encoder tl_plugin_smux tl_host)
tl_add_test(cv_input_test SOURCES cv_input_test.cpp LIBS tl_plugin_cv_input tl_host)
tl_add_test(function_test SOURCES function_test.cpp LIBS tl_plugin_function tl_host)
tl_add_test(carrier_round_trip_test SOURCES carrier_round_trip_test.cpp LIBS tl_host)
add_dependencies(carrier_round_trip_test Tidelock)
