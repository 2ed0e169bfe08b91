tl_add_bench(corvel_bench SOURCES corvel_bench.cpp LIBS tl_host)
add_dependencies(corvel_bench Tidelock)
