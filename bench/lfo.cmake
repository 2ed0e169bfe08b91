tl_add_bench(lfo_bench SOURCES lfo_bench.cpp LIBS tl_host)
add_dependencies(lfo_bench Tidelock)
