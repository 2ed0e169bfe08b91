# The instance registry and MIDI learn, on plug-ins of the real base.
tl_add_test(registry_test SOURCES registry_test.cpp LIBS tl_plugin_dc tl_host)
