tl_add_bench(carrier_bench SOURCES carrier_bench.cpp LIBS tl_host)
add_dependencies(carrier_bench Tidelock)
