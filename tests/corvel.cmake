# The Corvel controller: its frame kernel and parameter table directly, the plug-in through the
# test host.
tl_add_test(corvel_test SOURCES corvel_test.cpp LIBS tl_plugin_corvel tl_expander)
