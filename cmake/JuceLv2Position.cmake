# The LV2 build's wrapper reads the musical position the way LV2 hosts send it.
#
# JUCE 7.0.5's LV2 wrapper takes the position from time:beat alone, which
# Ardour and jalv never send (and Carla fills with the beat inside the bar), so
# the LV2 build lost the bar grid there. cmake/patches/juce-lv2-position.patch
# changes the wrapper's play head to read time:bar and time:barBeat (its header
# says what and why). The patch goes onto a copy of juce_audio_plugin_client in
# the build folder, made at configure time; the system's JUCE is left alone.
#
# Only the LV2 wrapper target compiles from the copy: VST3, Standalone and the
# shared code keep compiling the system's files, so they build exactly as they
# did without the patch.

if(NOT TARGET Spindrel_LV2)
    return()
endif()

find_program(SPINDREL_PATCH_PROGRAM patch REQUIRED)

set(spindrel_lv2_patch "${CMAKE_SOURCE_DIR}/cmake/patches/juce-lv2-position.patch")
get_target_property(spindrel_juce_modules juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set(spindrel_juce_client "${spindrel_juce_modules}/juce_audio_plugin_client")
set(spindrel_patched_modules "${CMAKE_BINARY_DIR}/juce-lv2-position")
set(spindrel_patch_staging "${CMAKE_BINARY_DIR}/juce-lv2-position-staging")

# Editing the patch configures again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${spindrel_lv2_patch}")

# Patch a fresh copy, then move over only the files that differ from the last
# configure, so that configuring again rebuilds nothing that did not change.
file(REMOVE_RECURSE "${spindrel_patch_staging}")
file(COPY "${spindrel_juce_client}" DESTINATION "${spindrel_patch_staging}")
execute_process(
    COMMAND "${SPINDREL_PATCH_PROGRAM}" --batch --forward --silent --no-backup-if-mismatch -p1
            -d "${spindrel_patch_staging}/juce_audio_plugin_client" -i "${spindrel_lv2_patch}"
    RESULT_VARIABLE spindrel_patch_result
    OUTPUT_VARIABLE spindrel_patch_output
    ERROR_VARIABLE spindrel_patch_output)
if(NOT spindrel_patch_result EQUAL 0)
    # Made for JUCE 7.0.5's juce_audio_plugin_client; another JUCE needs the patch made again.
    message(FATAL_ERROR "JUCE ${JUCE_VERSION}: cmake/patches/juce-lv2-position.patch does not apply")
endif()

file(GLOB_RECURSE spindrel_patched_files LIST_DIRECTORIES FALSE RELATIVE "${spindrel_patch_staging}"
     "${spindrel_patch_staging}/*")
foreach(file IN LISTS spindrel_patched_files)
    get_filename_component(folder "${spindrel_patched_modules}/${file}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(COPY_FILE "${spindrel_patch_staging}/${file}" "${spindrel_patched_modules}/${file}" ONLY_IF_DIFFERENT)
endforeach()
file(REMOVE_RECURSE "${spindrel_patch_staging}")

# The LV2 wrapper target's sources, from the copy.
get_target_property(spindrel_lv2_wrapper_sources juce_audio_plugin_client_LV2 INTERFACE_SOURCES)
list(TRANSFORM spindrel_lv2_wrapper_sources REPLACE "^${spindrel_juce_modules}/" "${spindrel_patched_modules}/")
set_property(TARGET juce_audio_plugin_client_LV2 PROPERTY INTERFACE_SOURCES ${spindrel_lv2_wrapper_sources})
