tl_add_bench(dc_bench SOURCES dc_bench.cpp LIBS tl_host)
add_dependencies(dc_bench Tidelock)
