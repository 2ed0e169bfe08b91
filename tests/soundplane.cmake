# The Soundplane plug-in on the object itself, with touches over loopback OSC.
tl_add_test(soundplane_test SOURCES soundplane_test.cpp LIBS tl_plugin_soundplane tl_host)
