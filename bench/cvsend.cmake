tl_add_bench(cvsend_bench SOURCES cvsend_bench.cpp LIBS tl_host)
add_dependencies(cvsend_bench Tidelock)
