# Checks the two rewrites of JUCE's LV2 description (Lv2ChoiceScalePoints.cmake,
# Lv2PluginClass.cmake) on the description JUCE writes for the built plug-in:
#   cmake -D HELPER=<juce_lv2_helper> -D LIBRARY=<the bundle's libSpindrel.so>
#         -D SCRATCH=<folder> [-D NINJA=<ninja> -D BUILD_DIR=<build folder>]
#         -P Lv2RewritesCheck.cmake
# - on JUCE's own text both succeed, and the class, the e-mail and the choice
#   scale points come out rewritten;
# - run again on their own output, where there is nothing left to rewrite,
#   each fails (as it would if JUCE changed what it writes);
# - with Ninja, the bundle's link depends on both scripts, so editing one
#   writes the description afresh and runs them again.

cmake_minimum_required(VERSION 3.22)

set(failures "")
macro(fail text)
    string(APPEND failures "  ${text}\n")
endmacro()

# JUCE's helper writes the description beside the library it loads.
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
get_filename_component(libraryName "${LIBRARY}" NAME)
file(COPY "${LIBRARY}" DESTINATION "${SCRATCH}")
execute_process(COMMAND "${HELPER}" "${SCRATCH}/${libraryName}" RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
if(NOT status EQUAL 0 OR NOT EXISTS "${SCRATCH}/dsp.ttl")
    message(FATAL_ERROR "JUCE's helper wrote no description for ${LIBRARY} (status ${status})")
endif()

set(scripts "${CMAKE_CURRENT_LIST_DIR}/Lv2ChoiceScalePoints.cmake" "${CMAKE_CURRENT_LIST_DIR}/Lv2PluginClass.cmake")
set(arguments "-DTTL=${SCRATCH}/dsp.ttl" "-DBUNDLE=${SCRATCH}")

foreach(round "JUCE's own text" "their own output")
    foreach(script IN LISTS scripts)
        get_filename_component(scriptName "${script}" NAME)
        execute_process(COMMAND "${CMAKE_COMMAND}" ${arguments} -P "${script}"
                        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
        string(REGEX REPLACE "[ \n]+" " " output "${output}") # CMake wraps its messages
        if(round STREQUAL "JUCE's own text" AND NOT status EQUAL 0)
            fail("${scriptName} failed on JUCE's own text: ${output}")
        elseif(round STREQUAL "their own output" AND status EQUAL 0)
            fail("${scriptName} found nothing to rewrite in its own output and still succeeded")
        elseif(round STREQUAL "their own output" AND NOT output MATCHES "JUCE writes its LV2 description otherwise")
            fail("${scriptName} failed on its own output without saying why: ${output}")
        endif()
    endforeach()

    if(round STREQUAL "JUCE's own text")
        file(READ "${SCRATCH}/manifest.ttl" manifest)
        file(READ "${SCRATCH}/dsp.ttl" dsp)
        if(NOT manifest MATCHES "a lv2:Plugin , lv2:DelayPlugin ;")
            fail("the manifest does not call the plug-in a delay")
        endif()
        if(dsp MATCHES "foaf:mbox <>")
            fail("the empty e-mail is still in dsp.ttl")
        endif()
        # The last scale point of the two choices: "2 BARS", the 20th, at 19.
        if(NOT dsp MATCHES "rdf:value 19 ;")
            fail("no choice scale point at the plain index 19")
        endif()
    endif()
endforeach()

# Editing a script reruns both on a fresh description: they are the link's dependencies.
if(NINJA AND BUILD_DIR)
    file(RELATIVE_PATH target "${BUILD_DIR}" "${LIBRARY}")
    execute_process(COMMAND "${NINJA}" -C "${BUILD_DIR}" -t query "${target}"
                    RESULT_VARIABLE status OUTPUT_VARIABLE query ERROR_VARIABLE query)
    foreach(script IN LISTS scripts)
        get_filename_component(scriptName "${script}" NAME)
        string(FIND "${query}" "${scriptName}" at)
        if(NOT status EQUAL 0 OR at EQUAL -1)
            fail("the bundle's link does not depend on ${scriptName}, so editing it would not run it again")
        endif()
    endforeach()
endif()

if(failures)
    message(FATAL_ERROR "the LV2 description rewrites:\n${failures}")
endif()
message(STATUS "ok: both rewrites work on JUCE's text, fail where there is nothing to rewrite, and rerun when edited")
