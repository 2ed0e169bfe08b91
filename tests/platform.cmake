tl_add_test(platform_test SOURCES platform_test.cpp LIBS tl_platform)

# A module inside a bundle layout, loaded by platform_test to check how the bundle is found.
add_library(platform_bundle_probe MODULE ${CMAKE_CURRENT_LIST_DIR}/platform_bundle_probe.cpp)
target_link_libraries(platform_bundle_probe PRIVATE tl_platform)
target_compile_options(platform_bundle_probe PRIVATE ${TL_WARNINGS})
set_target_properties(platform_bundle_probe PROPERTIES
  PREFIX "" OUTPUT_NAME Probe
  LIBRARY_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/Probe.vst3/Contents/x86_64-linux")
add_dependencies(platform_test platform_bundle_probe)
target_compile_definitions(platform_test PRIVATE
  TL_PROBE_MODULE="$<TARGET_FILE:platform_bundle_probe>"
  TL_PROBE_BUNDLE="${CMAKE_CURRENT_BINARY_DIR}/Probe.vst3")
target_link_libraries(platform_test PRIVATE ${CMAKE_DL_LIBS})
