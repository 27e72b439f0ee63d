# Our changes to JUCE's plug-in wrappers: one format's wrapper compiles from a
# patched copy of juce_audio_plugin_client in the build folder; the system's
# JUCE is left alone.
#
#   spindrel_patch_juce_wrapper(<format> <name> [<further patch> ...])
#
# applies cmake/patches/<name>.patch, then each further one in turn (made
# with -p1 inside the module folder, each on top of those before it) to a copy of juce_audio_plugin_client made at configure time in
# <build>/<name>/, and points the wrapper target juce_audio_plugin_client_<format>
# at that copy's sources, and the plug-in target Spindrel_<format> at its
# headers. Only that plug-in compiles from the copy: the other
# formats, the Standalone and the shared code keep compiling the system's
# files, so each patch changes one format and nothing else. A patch that no
# longer applies stops the configure with a one-line message.

find_program(SPINDREL_PATCH_PROGRAM patch REQUIRED)

function(spindrel_patch_juce_wrapper format name)
    set(patch_names ${name} ${ARGN})
    get_target_property(juce_modules juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    set(juce_client "${juce_modules}/juce_audio_plugin_client")
    set(patched_modules "${CMAKE_BINARY_DIR}/${name}")
    set(staging "${CMAKE_BINARY_DIR}/${name}-staging")

    # Patch a fresh copy, then move over only the files that differ from the
    # last configure, so that configuring again rebuilds nothing that did not change.
    file(REMOVE_RECURSE "${staging}")
    file(COPY "${juce_client}" DESTINATION "${staging}")

    foreach(patch_name IN LISTS patch_names)
        set(patch_file "${CMAKE_SOURCE_DIR}/cmake/patches/${patch_name}.patch")

        # Editing a patch configures again.
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_file}")

        execute_process(
            COMMAND "${SPINDREL_PATCH_PROGRAM}" --batch --forward --silent --no-backup-if-mismatch -p1
                    -d "${staging}/juce_audio_plugin_client" -i "${patch_file}"
            RESULT_VARIABLE patch_result
            OUTPUT_VARIABLE patch_output
            ERROR_VARIABLE patch_output)
        if(NOT patch_result EQUAL 0)
            # Made for JUCE 7.0.5's juce_audio_plugin_client; another JUCE needs the patch made again.
            message(FATAL_ERROR "JUCE ${JUCE_VERSION}: cmake/patches/${patch_name}.patch does not apply")
        endif()
    endforeach()

    file(GLOB_RECURSE patched_files LIST_DIRECTORIES FALSE RELATIVE "${staging}" "${staging}/*")
    foreach(file IN LISTS patched_files)
        get_filename_component(folder "${patched_modules}/${file}" DIRECTORY)
        file(MAKE_DIRECTORY "${folder}")
        file(COPY_FILE "${staging}/${file}" "${patched_modules}/${file}" ONLY_IF_DIFFERENT)
    endforeach()
    file(REMOVE_RECURSE "${staging}")

    # The wrapper target's sources, from the copy.
    get_target_property(wrapper_sources juce_audio_plugin_client_${format} INTERFACE_SOURCES)
    list(TRANSFORM wrapper_sources REPLACE "^${juce_modules}/" "${patched_modules}/")
    set_property(TARGET juce_audio_plugin_client_${format} PROPERTY INTERFACE_SOURCES ${wrapper_sources})

    # And the module's headers too, for the plug-in target that compiles them:
    # a wrapper that includes a header of the module by a relative path (the
    # VST3 one does) and by the module's name must get the same file both
    # times, or the header's definitions come twice. Only this module is in
    # the copy; every other JUCE header still comes from the system.
    target_include_directories(Spindrel_${format} BEFORE PRIVATE "${patched_modules}")
endfunction()
