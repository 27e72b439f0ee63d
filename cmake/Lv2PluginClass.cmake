# Run after JUCE's LV2 helper has written the bundle's description:
#   cmake -D BUNDLE=<bundle folder> -P Lv2PluginClass.cmake
#
# JUCE 7.0.5 describes every effect as a bare lv2:Plugin, so LV2 hosts file
# Spindrel among generic plug-ins. It captures the incoming audio and plays it
# back late, slowed and sped up: a delay-line effect, lv2:DelayPlugin, which
# hosts list as "Delay". JUCE also writes the maker's e-mail as foaf:mbox even
# when there is none, and an empty <> then reads as the bundle's own path; the
# line is dropped.

cmake_minimum_required(VERSION 3.22)

# Each rewrite must find its line in one of the files at least: finding none
# means JUCE writes its description otherwise now, and the bundle would go out
# without the class (or with the empty e-mail) unnoticed.
set(classLine "\ta lv2:Plugin ;\n")
set(mboxLine "\t\tfoaf:mbox <> ;\n")
set(classLinesFound 0)
set(mboxLinesFound 0)

foreach(name manifest.ttl dsp.ttl)
    set(ttl "${BUNDLE}/${name}")
    if(NOT EXISTS "${ttl}")
        message(FATAL_ERROR "no LV2 description at '${ttl}'")
    endif()

    file(READ "${ttl}" description)
    string(FIND "${description}" "${classLine}" at)
    if(NOT at EQUAL -1)
        math(EXPR classLinesFound "${classLinesFound} + 1")
    endif()
    string(FIND "${description}" "${mboxLine}" at)
    if(NOT at EQUAL -1)
        math(EXPR mboxLinesFound "${mboxLinesFound} + 1")
    endif()

    string(REPLACE "${classLine}" "\ta lv2:Plugin , lv2:DelayPlugin ;\n" description "${description}")
    string(REPLACE "${mboxLine}" "" description "${description}")
    file(WRITE "${ttl}" "${description}")
endforeach()

if(classLinesFound EQUAL 0)
    message(FATAL_ERROR "found no 'a lv2:Plugin ;' line in '${BUNDLE}' to add lv2:DelayPlugin to: "
                        "JUCE writes its LV2 description otherwise now; check ${CMAKE_CURRENT_LIST_FILE}")
endif()
if(mboxLinesFound EQUAL 0)
    message(FATAL_ERROR "found no empty 'foaf:mbox <>' line in '${BUNDLE}' to drop: "
                        "JUCE writes its LV2 description otherwise now; check ${CMAKE_CURRENT_LIST_FILE}")
endif()
