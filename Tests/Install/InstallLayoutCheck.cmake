# Installs the built tree into scratch folders, as each documented way of
# installing does, and checks that exactly the expected files land where
# hosts, the shell and man look:
#   cmake -D BUILD_DIR=<build> -D VST3_BUNDLE=<built .vst3> -D LV2_BUNDLE=<built .lv2>
#         -D RENDER=<spindrel-render> -D VERSION=<x.y.z> -D SCRATCH=<folder>
#         -P InstallLayoutCheck.cmake
# - `cmake --install <build> --prefix P` with DESTDIR: the plug-ins under
#   P/lib/vst3 and P/lib/lv2, the VST3 presets under
#   P/share/vst3/presets/Tarnlow/Spindrel, the renderer under P/bin, its manual
#   page, the documents; nothing else, nothing in the home folder;
# - `--component plugins`: the plug-ins and presets alone;
# - `--component user-plugins`: the plug-ins and presets in ~/.vst3 and ~/.lv2
#   of the HOME set when installing (two homes, one after the other), and as
#   root with SUDO_USER set, in that user's home, owned by that user.
# Each bundle must arrive file for file as built, presets included, every file
# in it rw-r--r-- (hosts load its library, nobody runs it); the renderer
# rwxr-xr-x.

cmake_minimum_required(VERSION 3.22)

set(failures "")
macro(fail text)
    string(APPEND failures "  ${text}\n")
endmacro()

foreach(variable BUILD_DIR VST3_BUNDLE LV2_BUNDLE RENDER VERSION SCRATCH)
    if("${${variable}}" STREQUAL "")
        message(FATAL_ERROR "InstallLayoutCheck.cmake needs -D ${variable}=...")
    endif()
endforeach()

file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")

# Every file of a built folder as it should arrive under <destination>/.
function(expect_folder resultVariable folder destination)
    file(GLOB_RECURSE files LIST_DIRECTORIES FALSE RELATIVE "${folder}" "${folder}/*")
    set(expected "${${resultVariable}}")
    foreach(file IN LISTS files)
        list(APPEND expected "${destination}/${file}")
    endforeach()
    set(${resultVariable} "${expected}" PARENT_SCOPE)
endfunction()

get_filename_component(vst3Name "${VST3_BUNDLE}" NAME)
get_filename_component(lv2Name "${LV2_BUNDLE}" NAME)
set(presetFolder "${BUILD_DIR}/presets/vst3")

function(expect_plugins resultVariable vst3Folder lv2Folder presetDestination)
    set(expected "${${resultVariable}}")
    expect_folder(expected "${VST3_BUNDLE}" "${vst3Folder}/${vst3Name}")
    expect_folder(expected "${LV2_BUNDLE}" "${lv2Folder}/${lv2Name}")
    file(GLOB_RECURSE presets LIST_DIRECTORIES FALSE RELATIVE "${presetFolder}" "${presetFolder}/*.vstpreset")
    foreach(preset IN LISTS presets)
        list(APPEND expected "${presetDestination}/${preset}")
    endforeach()
    set(${resultVariable} "${expected}" PARENT_SCOPE)
endfunction()

# Runs `cmake --install` with the given environment changes; returns its output.
function(install_with outputVariable)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${ARGN}
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
        string(REPLACE ";" " " commandLine "${ARGN}")
        fail("'${commandLine}' failed: ${output}")
        set(failures "${failures}" PARENT_SCOPE)
    endif()
    set(${outputVariable} "${output}" PARENT_SCOPE)
endfunction()

# The files under root must be exactly the expected ones.
function(check_files what root)
    set(expected ${ARGN})
    file(GLOB_RECURSE found LIST_DIRECTORIES FALSE RELATIVE "${root}" "${root}/*")
    list(SORT found)
    list(SORT expected)
    if(NOT "${found}" STREQUAL "${expected}")
        set(missing ${expected})
        list(REMOVE_ITEM missing ${found})
        set(extra ${found})
        list(REMOVE_ITEM extra ${expected})
        string(REPLACE ";" ", " missing "${missing}")
        string(REPLACE ";" ", " extra "${extra}")
        set(text "${what} (under ${root}): missing [${missing}], not expected [${extra}]")
        string(APPEND failures "  ${text}\n")
        set(failures "${failures}" PARENT_SCOPE)
    endif()
endfunction()

# Every file under the folder must have the mode (as stat prints it, e.g. 644).
function(check_modes what folder mode)
    file(GLOB_RECURSE files LIST_DIRECTORIES FALSE "${folder}/*")
    foreach(file IN LISTS files)
        execute_process(COMMAND stat -c %a "${file}" OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT found STREQUAL mode)
            string(APPEND failures "  ${what}: ${file} has mode ${found}, not ${mode}\n")
        endif()
    endforeach()
    set(failures "${failures}" PARENT_SCOPE)
endfunction()

set(clean --unset=DESTDIR --unset=SUDO_USER)

# The system layout, under two prefixes: /usr as the package has it, and one
# that is nobody's default.
foreach(prefix /usr /opt/spindrel-check)
    string(MAKE_C_IDENTIFIER "prefix${prefix}" name)
    set(destdir "${SCRATCH}/${name}")
    set(home "${SCRATCH}/home-untouched-${name}")
    file(MAKE_DIRECTORY "${home}")
    install_with(output ${clean} "DESTDIR=${destdir}" "HOME=${home}"
                 "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")

    string(SUBSTRING "${prefix}" 1 -1 p)
    set(expected "${p}/bin/spindrel-render" "${p}/share/man/man1/spindrel-render.1.gz"
                 "${p}/share/doc/spindrel/README.md" "${p}/share/doc/spindrel/copyright"
                 "${p}/share/doc/spindrel/changelog.gz" "${p}/share/doc/spindrel/CHANGELOG.md")
    # The manual the README links to, file for file.
    file(GLOB_RECURSE manual RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/docs/*")
    foreach(page IN LISTS manual)
        list(APPEND expected "${p}/share/doc/spindrel/${page}")
    endforeach()
    expect_plugins(expected "${p}/lib/vst3" "${p}/lib/lv2" "${p}/share/vst3/presets/Tarnlow/Spindrel")
    check_files("cmake --install --prefix ${prefix}" "${destdir}" ${expected})
    check_files("the home folder, after cmake --install --prefix ${prefix}" "${home}")

    check_modes("cmake --install --prefix ${prefix}" "${destdir}/${p}/lib" 644)
    check_modes("cmake --install --prefix ${prefix}" "${destdir}/${p}/bin" 755)

    set(binary "${destdir}/${p}/bin/spindrel-render")
    execute_process(COMMAND "${binary}" --version RESULT_VARIABLE status OUTPUT_VARIABLE version)
    if(NOT status EQUAL 0 OR NOT version STREQUAL "spindrel-render ${VERSION}\n")
        fail("the installed ${binary} --version said '${version}' (status ${status}), not 'spindrel-render ${VERSION}'")
    endif()
endforeach()

# The manual page: help2man's setting-out of this version's --help, every
# long option included.
execute_process(COMMAND gzip -dc "${SCRATCH}/prefix_usr/usr/share/man/man1/spindrel-render.1.gz"
                RESULT_VARIABLE status OUTPUT_VARIABLE page ERROR_VARIABLE page)
execute_process(COMMAND "${RENDER}" --help OUTPUT_VARIABLE help)
string(REGEX MATCHALL "--[a-z-]+" longOptions "${help}")
list(REMOVE_DUPLICATES longOptions)
if(NOT status EQUAL 0)
    fail("cannot read the installed manual page: ${page}")
elseif(NOT page MATCHES "\n\\.TH SPINDREL-RENDER \"1\" \"[^\"]+\" \"spindrel-render ${VERSION}\"")
    fail("the manual page's title does not name spindrel-render ${VERSION}")
else()
    foreach(option IN LISTS longOptions)
        string(REPLACE "-" "\\-" escaped "${option}")
        string(FIND "${page}" "${escaped}" at)
        if(at EQUAL -1)
            fail("the manual page does not mention ${option}, which --help lists")
        endif()
    endforeach()
endif()
list(LENGTH longOptions optionCount)
if(optionCount LESS 10)
    fail("found only ${optionCount} long options in --help: ${longOptions}")
endif()

# The plug-ins alone.
set(destdir "${SCRATCH}/plugins")
install_with(output ${clean} "DESTDIR=${destdir}" "HOME=${SCRATCH}/home-untouched"
             "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --component plugins --prefix /usr)
set(expected "")
expect_plugins(expected usr/lib/vst3 usr/lib/lv2 usr/share/vst3/presets/Tarnlow/Spindrel)
check_files("cmake --install --component plugins --prefix /usr" "${destdir}" ${expected})

# Per user: the HOME of the moment, whichever it is.
set(expected "")
expect_plugins(expected .vst3 .lv2 .vst3/presets/Tarnlow/Spindrel)
foreach(user a b)
    set(home "${SCRATCH}/home-${user}")
    file(MAKE_DIRECTORY "${home}")
    install_with(output ${clean} "HOME=${home}" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --component user-plugins)
    check_files("cmake --install --component user-plugins with HOME=${home}" "${home}" ${expected})
    check_modes("cmake --install --component user-plugins with HOME=${home}" "${home}" 644)
endforeach()

# Under sudo: the home of the user who ran it, whatever HOME says, and theirs.
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(uid STREQUAL "0")
    execute_process(COMMAND getent passwd nobody OUTPUT_VARIABLE entry OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REPLACE ":" ";" fields "${entry}")
    list(GET fields 5 nobodyHome)
    set(destdir "${SCRATCH}/sudo")
    set(rootHome "${SCRATCH}/home-of-root")
    file(MAKE_DIRECTORY "${rootHome}")
    install_with(output ${clean} "DESTDIR=${destdir}" "HOME=${rootHome}" SUDO_USER=nobody
                 "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --component user-plugins)
    set(expectedUnderSudo "")
    foreach(file IN LISTS expected)
        string(SUBSTRING "${nobodyHome}" 1 -1 h)
        list(APPEND expectedUnderSudo "${h}/${file}")
    endforeach()
    check_files("cmake --install --component user-plugins under sudo by nobody" "${destdir}" ${expectedUnderSudo})
    check_files("root's HOME, under sudo by nobody" "${rootHome}")

    file(GLOB_RECURSE installed LIST_DIRECTORIES TRUE "${destdir}${nobodyHome}/*")
    foreach(path IN LISTS installed)
        execute_process(COMMAND stat -c %U "${path}" OUTPUT_VARIABLE owner OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT owner STREQUAL "nobody")
            fail("${path}, installed for nobody under sudo, belongs to ${owner}")
        endif()
    endforeach()
else()
    message(STATUS "not root: the install under sudo was not tried")
endif()

if(failures)
    message(FATAL_ERROR "the install layouts:\n${failures}")
endif()
message(STATUS "ok: every install layout holds exactly what it should, where it should")
