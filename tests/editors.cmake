# The plug-in editors: the layout engine and API, skin folders and input translation without
# drawing; the editor view in X11 windows under an X server ($DISPLAY; scripts/test starts Xvfb)
# with the label "gui".
tl_add_test(editors_layout_test SOURCES editors_layout_test.cpp LIBS tl_editors tl_host)
