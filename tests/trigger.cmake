# The Trigger plug-in driven directly: notes, thresholds, controllers and properties.
tl_add_test(trigger_test SOURCES trigger_test.cpp LIBS tl_plugin_trigger tl_host)
