# The loadable plug-in module: JUCE's VST 2.4 wrapper around createPluginFilter.
# The VST 2.4 interface comes from Debian's fst-dev headers.
set(TW_VST2_HEADERS /usr/include/pluginterfaces/vst2.x/aeffectx.h)
if(NOT EXISTS ${TW_VST2_HEADERS})
    message(FATAL_ERROR "The VST 2.4 interface headers are missing (${TW_VST2_HEADERS}). "
                        "Install Debian's fst-dev package: apt-get install fst-dev")
endif()
juce_set_vst2_sdk_path(/usr/include)

juce_add_plugin(Quorvel
    PRODUCT_NAME "Quorvel"
    PLUGIN_NAME "Quorvel"
    COMPANY_NAME "Tessaro Works"
    PLUGIN_MANUFACTURER_CODE TWks
    PLUGIN_CODE Qrvl
    VERSION 1.1.1
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST2_CATEGORY kPlugCategEffect
    COPY_PLUGIN_AFTER_BUILD FALSE
    FORMATS VST)
# The editor, the processor, the engine and every proc come from our libraries; JUCE's code from juce_common.
target_link_libraries(Quorvel PRIVATE tw_editor)
set_target_properties(Quorvel PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_options(Quorvel_VST PRIVATE -Wl,--no-undefined)
# fst-dev marks the constants it has not confirmed as deprecated, and JUCE's wrapper names them all.
target_compile_options(Quorvel_VST PRIVATE -Wno-deprecated-declarations -Wno-cpp)

# JUCE's VST wrapper is compiled inside module/TWVstEntry.cpp, where its entry points put the block slicer
# (plugin/TWVstBlockSlicer) in front of the effect they make; not on its own.
set_source_files_properties(${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_VST2.cpp
    TARGET_DIRECTORY Quorvel_VST PROPERTIES HEADER_FILE_ONLY ON)
set(TW_MODULE_SOURCES ${CMAKE_SOURCE_DIR}/module/TWVstEntry.cpp ${CMAKE_SOURCE_DIR}/module/TWModuleLifetime.cpp
    ${CMAKE_SOURCE_DIR}/module/TWStdioStreams.cpp)
target_sources(Quorvel_VST PRIVATE ${TW_MODULE_SOURCES})
set_source_files_properties(${TW_MODULE_SOURCES} TARGET_DIRECTORY Quorvel_VST
    PROPERTIES INCLUDE_DIRECTORIES ${CMAKE_SOURCE_DIR})

# The entry points are all the module exports (module/TWVstExports.map): a host that loads two builds, or
# loads one with RTLD_GLOBAL, never binds one build's code or data (resources, template instances, C++
# runtime objects) to another's, and nothing keeps the module from unloading.
set_target_properties(Quorvel Quorvel_VST PROPERTIES
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_link_options(Quorvel_VST PRIVATE -Wl,--version-script=${CMAKE_SOURCE_DIR}/module/TWVstExports.map)
set_property(TARGET Quorvel_VST APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/module/TWVstExports.map)
