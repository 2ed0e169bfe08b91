tl_add_bench(signal_bench SOURCES signal_bench.cpp LIBS tl_dsp)
if(EXISTS "${PROJECT_SOURCE_DIR}/plugins/dsp/OutputSmoother.h")
  target_compile_definitions(signal_bench PRIVATE TL_BENCH_SMOOTHER=1)
endif()
