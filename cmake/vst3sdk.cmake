# Our static library over the VST 3 SDK sources that Debian ships with JUCE.
set(VST3_SDK_DIR "/usr/share/juce/modules/juce_audio_processors/format_types/VST3_SDK"
    CACHE PATH "Root of the VST 3 SDK sources")
if(NOT EXISTS "${VST3_SDK_DIR}/pluginterfaces/base/funknown.h")
  message(FATAL_ERROR "VST 3 SDK not found at ${VST3_SDK_DIR}; run scripts/deps")
endif()

set(_sdk "${VST3_SDK_DIR}")
add_library(tl_vst3sdk STATIC
  ${_sdk}/pluginterfaces/base/funknown.cpp
  ${_sdk}/pluginterfaces/base/coreiids.cpp
  ${_sdk}/pluginterfaces/base/ustring.cpp
  ${_sdk}/pluginterfaces/base/conststringtable.cpp
  ${_sdk}/base/source/baseiids.cpp
  ${_sdk}/base/source/fobject.cpp
  ${_sdk}/base/source/fstring.cpp
  ${_sdk}/base/source/fdebug.cpp
  ${_sdk}/base/source/fstreamer.cpp
  ${_sdk}/base/source/fbuffer.cpp
  ${_sdk}/base/source/updatehandler.cpp
  ${_sdk}/base/thread/source/flock.cpp
  ${_sdk}/public.sdk/source/vst/vstinitiids.cpp
  ${_sdk}/public.sdk/source/vst/vstbus.cpp
  ${_sdk}/public.sdk/source/vst/vstcomponentbase.cpp
  ${_sdk}/public.sdk/source/vst/vsteditcontroller.cpp
  ${_sdk}/public.sdk/source/vst/vstparameters.cpp
  ${_sdk}/public.sdk/source/common/pluginview.cpp
  ${_sdk}/public.sdk/source/common/memorystream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../runtime/vst3/commoniids.cpp
)
target_include_directories(tl_vst3sdk SYSTEM PUBLIC "${_sdk}")
target_compile_options(tl_vst3sdk PRIVATE -w)
target_compile_definitions(tl_vst3sdk PUBLIC $<IF:$<CONFIG:Debug>,DEVELOPMENT=1,RELEASE=1>)
find_package(Threads REQUIRED)
target_link_libraries(tl_vst3sdk PUBLIC Threads::Threads)

add_library(tl_vst3hosting STATIC
  ${_sdk}/public.sdk/source/vst/hosting/hostclasses.cpp
  ${_sdk}/public.sdk/source/vst/hosting/pluginterfacesupport.cpp
)
target_compile_options(tl_vst3hosting PRIVATE -w)
target_link_libraries(tl_vst3hosting PUBLIC tl_vst3sdk)
