# The interface toolkit. The render tests draw under an X server ($DISPLAY; scripts/test starts
# Xvfb) with Mesa, and carry the label "gui".
tl_add_test(gui_elements_test SOURCES gui_elements_test.cpp LIBS tl_qngui tl_host)
tl_add_test(gui_manager_test SOURCES gui_manager_test.cpp LIBS tl_qngui tl_plugin_dc tl_host)
tl_add_test(gui_render_test SOURCES gui_render_test.cpp support/MesaLeakSuppressions.cpp
  LIBS tl_qngui tl_host ${CMAKE_DL_LIBS} LABELS gui)
tl_add_test(gui_controls_test SOURCES gui_controls_test.cpp LIBS tl_qngui tl_host)
