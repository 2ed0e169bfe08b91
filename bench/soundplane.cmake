tl_add_bench(soundplane_bench SOURCES soundplane_bench.cpp LIBS tl_host)
add_dependencies(soundplane_bench Tidelock)
