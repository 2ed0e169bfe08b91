tl_add_bench(halvard_bench SOURCES halvard_bench.cpp LIBS tl_host)
add_dependencies(halvard_bench Tidelock)
