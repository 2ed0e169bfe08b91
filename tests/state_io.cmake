# The host state calls on the plug-in object, with memory and fake host streams.
tl_add_test(state_io_test SOURCES state_io_test.cpp LIBS tl_plugin_dc tl_host)

# The state fuzzer: libFuzzer needs clang, so it is its own project over the same sources.
find_program(TL_CLANGXX NAMES clang++ clang++-14)
option(TIDELOCK_FUZZ "Build and run the state fuzzer when clang++ is found" ON)
if(TIDELOCK_FUZZ AND TL_CLANGXX)
  # Absolute paths of a target's own sources.
  function(tl_fuzz_sources out)
    set(_all "")
    foreach(_target IN LISTS ARGN)
      get_target_property(_dir ${_target} SOURCE_DIR)
      get_target_property(_sources ${_target} SOURCES)
      foreach(_source IN LISTS _sources)
        if(_source MATCHES "\\.cpp$")
          cmake_path(ABSOLUTE_PATH _source BASE_DIRECTORY "${_dir}" NORMALIZE OUTPUT_VARIABLE _path)
          list(APPEND _all "${_path}")
        endif()
      endforeach()
    endforeach()
    set(${out} "${_all}" PARENT_SCOPE)
  endfunction()
  tl_fuzz_sources(_sdk_sources tl_vst3sdk)
  tl_fuzz_sources(_tl_sources tl_platform tl_state tl_runtime tl_plugin_dc)
  list(APPEND _tl_sources "${PROJECT_SOURCE_DIR}/plugins/dsp/OutputSmoother.cpp")
  string(REPLACE ";" "|" _sdk_sources "${_sdk_sources}")
  string(REPLACE ";" "|" _tl_sources "${_tl_sources}")

  include(ExternalProject)
  set(_fuzz_dir "${CMAKE_CURRENT_BINARY_DIR}/state_fuzz")
  ExternalProject_Add(state_fuzz_build
    SOURCE_DIR "${CMAKE_CURRENT_SOURCE_DIR}/fuzz"
    BINARY_DIR "${_fuzz_dir}"
    LIST_SEPARATOR "|"
    CMAKE_ARGS
      -DCMAKE_CXX_COMPILER=${TL_CLANGXX}
      -DCMAKE_BUILD_TYPE=Debug
      -DTL_FUZZ_SOURCE_DIR=${PROJECT_SOURCE_DIR}
      -DTL_FUZZ_SDK_DIR=${VST3_SDK_DIR}
      "-DTL_FUZZ_SDK_SOURCES=${_sdk_sources}"
      "-DTL_FUZZ_SOURCES=${_tl_sources}"
    BUILD_ALWAYS ON
    INSTALL_COMMAND "")

  # A bounded run from a fresh corpus seeded with a valid DC state.
  set(_corpus "${CMAKE_CURRENT_BINARY_DIR}/state_fuzz_corpus")
  add_test(NAME state_fuzz_fresh_corpus COMMAND ${CMAKE_COMMAND} -E rm -rf "${_corpus}")
  set_tests_properties(state_fuzz_fresh_corpus PROPERTIES FIXTURES_SETUP state_fuzz_corpus)
  add_test(NAME state_fuzz
    COMMAND ${CMAKE_COMMAND} -E env TL_FUZZ_SEED_DIR=${_corpus} XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/state_fuzz_home
            "${_fuzz_dir}/state_fuzz" -seed=1 -max_total_time=20 -runs=500000 -max_len=4096 "${_corpus}")
  set_tests_properties(state_fuzz PROPERTIES TIMEOUT 120 FIXTURES_REQUIRED state_fuzz_corpus)
else()
  message(STATUS "clang++ not found or TIDELOCK_FUZZ off: the state fuzzer is not built")
endif()
