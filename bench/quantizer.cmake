tl_add_bench(quantizer_bench SOURCES quantizer_bench.cpp LIBS tl_host)
add_dependencies(quantizer_bench Tidelock)
