# The plug-in editors: the layout engine and API, skin folders and input translation without
# drawing; the editor view in X11 windows under an X server ($DISPLAY; scripts/test starts Xvfb)
# with the label "gui", each case alone: its XTest pointer and windows share the display with
# every other test's.
tl_add_test(editors_layout_test SOURCES editors_layout_test.cpp LIBS tl_editors tl_host)
find_package(PkgConfig REQUIRED)
pkg_check_modules(TL_TEST_XTST REQUIRED IMPORTED_TARGET xtst)
tl_add_test(editors_view_test SOURCES editors_view_test.cpp support/MesaLeakSuppressions.cpp
  LIBS tl_editors tl_host PkgConfig::TL_TEST_XTST ${CMAKE_DL_LIBS} LABELS gui SERIAL)
add_dependencies(editors_view_test Tidelock)
