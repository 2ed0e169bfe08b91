tl_add_bench(combiner_bench SOURCES combiner_bench.cpp LIBS tl_host)
add_dependencies(combiner_bench Tidelock)
