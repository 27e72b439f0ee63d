# Writes the Debian changelog that the package carries, from CHANGELOG.md:
#   cmake -D MARKDOWN=CHANGELOG.md -D PACKAGE=spindrel -D VERSION=X.Y.Z
#         -D "MAINTAINER=Name <address>" -D OUTPUT=<file> -P DebianChangelog.cmake
#
# Each "## [X.Y.Z] - YYYY-MM-DD" section becomes one entry, newest first as in
# the file; each "- " item under a "### Kind" heading becomes a "* Kind: ..."
# line, wrapped to 80 columns as Debian's tools expect. "Unreleased" is left
# out: the package holds what was released. The newest release must be
# VERSION, the version being packaged, so a version raised without its entry
# stops the build.

cmake_minimum_required(VERSION 3.22)

foreach(variable MARKDOWN PACKAGE VERSION MAINTAINER OUTPUT)
    if("${${variable}}" STREQUAL "")
        message(FATAL_ERROR "DebianChangelog.cmake needs -D ${variable}=...")
    endif()
endforeach()

# CMake reads ; and brackets in list elements as list syntax; the words go
# through lists below, so these three stand in for them meanwhile.
string(ASCII 1 semicolonStandIn)
string(ASCII 2 openStandIn)
string(ASCII 3 closeStandIn)

# Appends "  * <text>" to the entry, wrapped at 80 columns with the
# continuation lines under the text.
function(append_item entryVariable text)
    string(REGEX MATCHALL "[^ ]+" words "${text}")
    set(line "  *")
    set(result "")
    foreach(word IN LISTS words)
        string(LENGTH "${line} ${word}" length)
        if(length GREATER 80 AND NOT line MATCHES "^ +\\*?$")
            string(APPEND result "${line}\n")
            set(line "    ${word}")
        else()
            string(APPEND line " ${word}")
        endif()
    endforeach()
    string(APPEND result "${line}\n")
    set(${entryVariable} "${${entryVariable}}${result}" PARENT_SCOPE)
endfunction()

file(READ "${MARKDOWN}" markdown)
string(REPLACE "\r" "" markdown "${markdown}")
string(REPLACE ";" "${semicolonStandIn}" markdown "${markdown}")
string(REPLACE "[" "${openStandIn}" markdown "${markdown}")
string(REPLACE "]" "${closeStandIn}" markdown "${markdown}")
string(REPLACE "\n" ";" lines "${markdown}")

set(changelog "")
set(entry "")
set(version "")
set(kind "")
set(item "")
set(entries 0)

macro(finish_item)
    if(NOT item STREQUAL "")
        if(kind STREQUAL "")
            append_item(entry "${item}")
        else()
            append_item(entry "${kind}: ${item}")
        endif()
        set(item "")
    endif()
endmacro()

macro(finish_entry)
    finish_item()
    if(NOT version STREQUAL "")
        if(entry STREQUAL "")
            message(FATAL_ERROR "${MARKDOWN}: release ${version} lists no changes")
        endif()
        execute_process(COMMAND date -u -R -d "${date}" RESULT_VARIABLE status
                        OUTPUT_VARIABLE when OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "${MARKDOWN}: release ${version} has no date as YYYY-MM-DD ('${date}')")
        endif()
        if(entries GREATER 0)
            string(APPEND changelog "\n")
        endif()
        string(APPEND changelog "${PACKAGE} (${version}) unstable; urgency=medium\n\n${entry}\n -- ${MAINTAINER}  ${when}\n")
        math(EXPR entries "${entries} + 1")
    endif()
    set(entry "")
    set(version "")
    set(kind "")
endmacro()

foreach(line IN LISTS lines)
    if(line MATCHES "^## ")
        finish_entry()
        set(released "^## ${openStandIn}([0-9]+\\.[0-9]+\\.[0-9]+)${closeStandIn} - (.*)$")
        if(line MATCHES "${released}")
            set(version "${CMAKE_MATCH_1}")
            string(STRIP "${CMAKE_MATCH_2}" date)
            if(entries EQUAL 0 AND NOT version STREQUAL VERSION)
                message(FATAL_ERROR "${MARKDOWN}: the newest release is ${version}, "
                                    "but the version being packaged is ${VERSION}")
            endif()
        elseif(NOT line MATCHES "Unreleased")
            message(FATAL_ERROR "${MARKDOWN}: '${line}' is neither '## [X.Y.Z] - YYYY-MM-DD' nor Unreleased")
        endif()
    elseif(version STREQUAL "")
        # The heading and the words before the first release.
    elseif(line MATCHES "^### (.+)$")
        finish_item()
        string(STRIP "${CMAKE_MATCH_1}" kind)
    elseif(line MATCHES "^- (.*)$")
        finish_item()
        set(item "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^ +([^ ].*)$" AND NOT item STREQUAL "")
        string(APPEND item " ${CMAKE_MATCH_1}")
    else()
        finish_item()
    endif()
endforeach()
finish_entry()

if(entries EQUAL 0)
    message(FATAL_ERROR "${MARKDOWN} lists no release as '## [X.Y.Z] - YYYY-MM-DD'")
endif()

string(REPLACE "${semicolonStandIn}" ";" changelog "${changelog}")
string(REPLACE "${openStandIn}" "[" changelog "${changelog}")
string(REPLACE "${closeStandIn}" "]" changelog "${changelog}")
file(WRITE "${OUTPUT}" "${changelog}")
