# The Corvel controller: its frame kernel and parameter table directly, the plug-in through the
# test host.
tl_add_test(corvel_test SOURCES corvel_test.cpp LIBS tl_plugin_corvel tl_expander)
tl_add_test(corvel_plugin_test SOURCES corvel_plugin_test.cpp LIBS tl_host)
add_dependencies(corvel_plugin_test Tidelock)
tl_add_test(corvel_direct_test SOURCES corvel_direct_test.cpp LIBS tl_plugin_corvel tl_host)
