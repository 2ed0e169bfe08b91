# The Halvard controller end to end through the bundle, and driven directly for its engine.
tl_add_test(halvard_test SOURCES halvard_test.cpp LIBS tl_plugin_halvard_controller tl_host)
add_dependencies(halvard_test Tidelock)
