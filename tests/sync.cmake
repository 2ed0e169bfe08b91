# The Sync plug-in driven directly, its clock kernel over an hour of host blocks, its output kernel.
tl_add_test(sync_test SOURCES sync_test.cpp LIBS tl_plugin_sync tl_host)
