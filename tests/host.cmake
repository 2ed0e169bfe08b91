# The test host: its own classes, the probe bundle through the host, MIDI/WAV/PNG files, the
# tlhost command, and end-to-end checks against the Tidelock bundle once it is built.
tl_add_test(host_test
  SOURCES host_test.cpp
  LIBS tl_host PkgConfig::TLHOST_SMF PkgConfig::TLHOST_SNDFILE PkgConfig::TLHOST_CAIRO)
target_compile_definitions(host_test PRIVATE
  TL_TLHOST_PATH="$<TARGET_FILE:tlhost>"
  TL_PROBE_BUNDLE_PATH="${TL_PROBE_BUNDLE_DIR}")
add_dependencies(host_test tlhost tl_host_probe)
if(TARGET Tidelock)
  add_dependencies(host_test Tidelock)
endif()
