# Run after JUCE's LV2 helper has written dsp.ttl:
#   cmake -D TTL=<bundle>/dsp.ttl -P Lv2ChoiceScalePoints.cmake
#
# JUCE 7.0.5 writes the scale points of a choice parameter at normalised
# values (0, 1/19, 2/19 ...) while the parameter's range, its default and every
# value an LV2 host sends are plain choice indices (0 to 19). A host that
# offers the labels as a menu would send 0.0526 for "1/64" and select
# "1/64 T". This puts each choice's scale points at its plain index. Switches
# (lv2:toggled) span 0 to 1, where both readings agree, and stay as written.

cmake_minimum_required(VERSION 3.22)

if(NOT EXISTS "${TTL}")
    message(FATAL_ERROR "no LV2 description at '${TTL}'")
endif()

file(READ "${TTL}" remaining)
set(result "")
set(valuesMoved 0)

# Every statement ends with " ." and a blank line; work through them in turn.
while(TRUE)
    string(FIND "${remaining}" " .\n\n" statementEnd)
    if(statementEnd EQUAL -1)
        string(APPEND result "${remaining}")
        break()
    endif()

    math(EXPR cut "${statementEnd} + 4")
    string(SUBSTRING "${remaining}" 0 ${cut} statement)
    string(SUBSTRING "${remaining}" ${cut} -1 remaining)

    if(statement MATCHES "lv2:portProperty lv2:enumeration ;" AND statement MATCHES "lv2:minimum (-?[0-9]+) ;")
        set(index "${CMAKE_MATCH_1}")
        set(fixed "")

        while(TRUE)
            string(FIND "${statement}" "rdf:value " valueStart)
            if(valueStart EQUAL -1)
                string(APPEND fixed "${statement}")
                break()
            endif()

            math(EXPR numberStart "${valueStart} + 10")
            string(SUBSTRING "${statement}" 0 ${numberStart} head)
            string(SUBSTRING "${statement}" ${numberStart} -1 statement)
            string(FIND "${statement}" " ;" numberEnd)
            string(SUBSTRING "${statement}" 0 ${numberEnd} written)
            string(SUBSTRING "${statement}" ${numberEnd} -1 statement)

            if(NOT written STREQUAL "${index}")
                math(EXPR valuesMoved "${valuesMoved} + 1")
            endif()
            string(APPEND fixed "${head}${index}")
            math(EXPR index "${index} + 1")
        endwhile()

        set(statement "${fixed}")
    endif()

    string(APPEND result "${statement}")
endwhile()

# The plug-in has two choices (speed and refresh) whose scale points JUCE puts
# at normalised values. Moving none means JUCE's description changed under
# this script (no such ports any more, or values already plain): check it.
if(valuesMoved EQUAL 0)
    message(FATAL_ERROR "found no choice scale point off its plain index in '${TTL}': "
                        "JUCE writes its LV2 description otherwise now; check ${CMAKE_CURRENT_LIST_FILE}")
endif()

file(WRITE "${TTL}" "${result}")
