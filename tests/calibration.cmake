tl_add_test(calibration_test SOURCES calibration_test.cpp LIBS tl_dsp)
if(TARGET tl_dsp_state)
  tl_add_test(calibration_state_test SOURCES calibration_state_test.cpp LIBS tl_dsp_state)
endif()
