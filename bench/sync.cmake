tl_add_bench(sync_bench SOURCES sync_bench.cpp LIBS tl_host)
add_dependencies(sync_bench Tidelock)
