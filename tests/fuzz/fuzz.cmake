# The fuzz targets. libFuzzer needs clang, so they are one project of their own over the same
# sources as the main build (tests/fuzz/CMakeLists.txt: every tests/fuzz/<name>.cpp ending in
# _fuzz is the target <name>). An area's .cmake includes this file and adds its target's run with
# tl_add_fuzz_test.
include_guard(GLOBAL)

find_program(TL_CLANGXX NAMES clang++ clang++-14)
option(TIDELOCK_FUZZ "Build and run the fuzz targets when clang++ is found" ON)
set(TIDELOCK_FUZZ_SECONDS 20 CACHE STRING "How long each fuzz test runs (s)")

if(TIDELOCK_FUZZ AND TL_CLANGXX)
  # Absolute paths of the C++ sources of the targets and of every tl_ library they link, however
  # deep (the SDK library apart: the fuzz project builds it on its own).
  function(tl_fuzz_sources out)
    set(_all "")
    set(_seen "")
    set(_todo ${ARGN})
    while(_todo)
      list(POP_FRONT _todo _target)
      if(_target IN_LIST _seen OR NOT TARGET ${_target})
        continue()
      endif()
      list(APPEND _seen ${_target})
      get_target_property(_dir ${_target} SOURCE_DIR)
      get_target_property(_sources ${_target} SOURCES)
      foreach(_source IN LISTS _sources)
        if(_source MATCHES "\\.cpp$")
          cmake_path(ABSOLUTE_PATH _source BASE_DIRECTORY "${_dir}" NORMALIZE OUTPUT_VARIABLE _path)
          list(APPEND _all "${_path}")
        endif()
      endforeach()
      get_target_property(_links ${_target} LINK_LIBRARIES)
      foreach(_link IN LISTS _links)
        if(_link MATCHES "^tl_" AND NOT _link STREQUAL "tl_vst3sdk")
          list(APPEND _todo ${_link})
        endif()
      endforeach()
    endwhile()
    list(REMOVE_DUPLICATES _all)
    set(${out} "${_all}" PARENT_SCOPE)
  endfunction()
  tl_fuzz_sources(_tl_fuzz_sdk_sources tl_vst3sdk)
  # Every built class on the whole runtime: what the targets drive.
  tl_fuzz_sources(_tl_fuzz_sources tl_class_table)
  string(REPLACE ";" "|" _tl_fuzz_sdk_sources "${_tl_fuzz_sdk_sources}")
  string(REPLACE ";" "|" _tl_fuzz_sources "${_tl_fuzz_sources}")

  include(ExternalProject)
  ExternalProject_Add(tl_fuzz_build
    SOURCE_DIR "${PROJECT_SOURCE_DIR}/tests/fuzz"
    BINARY_DIR "${PROJECT_BINARY_DIR}/fuzz"
    LIST_SEPARATOR "|"
    CMAKE_ARGS
      -DCMAKE_CXX_COMPILER=${TL_CLANGXX}
      -DCMAKE_BUILD_TYPE=Debug
      -DTL_FUZZ_SOURCE_DIR=${PROJECT_SOURCE_DIR}
      -DTL_FUZZ_GENERATED_DIR=${TL_GENERATED_DIR}
      -DTL_FUZZ_SDK_DIR=${VST3_SDK_DIR}
      "-DTL_FUZZ_SDK_SOURCES=${_tl_fuzz_sdk_sources}"
      "-DTL_FUZZ_SOURCES=${_tl_fuzz_sources}"
    BUILD_ALWAYS ON
    INSTALL_COMMAND "")
else()
  message(STATUS "clang++ not found or TIDELOCK_FUZZ off: the fuzz targets are not built")
endif()

# tl_add_fuzz_test(NAME MAX_LEN bytes [ARGS libFuzzer flags...]) runs the target NAME for
# TIDELOCK_FUZZ_SECONDS from a fresh corpus, which the target seeds itself (TL_FUZZ_SEED_DIR), with
# configuration and data folders of its own (XDG_CONFIG_HOME, XDG_DATA_HOME), so no user
# preference or script takes part.
function(tl_add_fuzz_test name)
  if(NOT TARGET tl_fuzz_build)
    return()
  endif()
  cmake_parse_arguments(F "" "MAX_LEN" "ARGS" ${ARGN})
  set(_corpus "${PROJECT_BINARY_DIR}/fuzz/${name}_corpus")
  set(_home "${PROJECT_BINARY_DIR}/fuzz/${name}_home")
  add_test(NAME ${name}_fresh_corpus COMMAND ${CMAKE_COMMAND} -E rm -rf "${_corpus}" "${_home}")
  set_tests_properties(${name}_fresh_corpus PROPERTIES FIXTURES_SETUP ${name}_corpus)
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -E env TL_FUZZ_SEED_DIR=${_corpus} XDG_CONFIG_HOME=${_home}/config
            XDG_DATA_HOME=${_home}/data
            "${PROJECT_BINARY_DIR}/fuzz/${name}" -seed=1 -max_total_time=${TIDELOCK_FUZZ_SECONDS} -runs=500000
            -max_len=${F_MAX_LEN} ${F_ARGS} "${_corpus}")
  math(EXPR _timeout "${TIDELOCK_FUZZ_SECONDS} + 100")
  set_tests_properties(${name} PROPERTIES TIMEOUT ${_timeout} FIXTURES_REQUIRED ${name}_corpus)
endfunction()
