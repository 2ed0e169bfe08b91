# "/set" + "/get" through one instance's OSC server on loopback: round-trip latency and throughput.
tl_add_bench(osc_bench SOURCES osc_bench.cpp LIBS tl_runtime)
target_include_directories(osc_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
