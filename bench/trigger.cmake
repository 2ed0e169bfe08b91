tl_add_bench(trigger_bench SOURCES trigger_bench.cpp LIBS tl_host)
add_dependencies(trigger_bench Tidelock)
