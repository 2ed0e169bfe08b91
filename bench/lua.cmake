# One MIDI message through the MIDI script host, on the audio thread's path.
tl_add_bench(lua_bench SOURCES lua_bench.cpp LIBS tl_runtime)
