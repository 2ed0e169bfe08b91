# The interface toolkit under an X server ($DISPLAY, Xvfb with Mesa's llvmpipe).
tl_add_bench(gui_bench SOURCES gui_bench.cpp ${PROJECT_SOURCE_DIR}/tests/support/MesaLeakSuppressions.cpp
  LIBS tl_qngui ${CMAKE_DL_LIBS})
tl_add_bench(gui_skin_bench SOURCES gui_skin_bench.cpp ${PROJECT_SOURCE_DIR}/tests/support/MesaLeakSuppressions.cpp
  LIBS tl_qngui ${CMAKE_DL_LIBS})
