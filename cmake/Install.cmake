# What `cmake --install` puts where. Two layouts:
#
# Under the install prefix (/usr/local unless --prefix says otherwise; /usr in
# the Debian package), with DESTDIR in front when it is set:
#   component plugins  lib/vst3/Spindrel.vst3, lib/lv2/Spindrel.lv2,
#                      share/vst3/presets/Tarnlow/Spindrel/*.vstpreset
#   component tools    bin/spindrel-render, share/man/man1/spindrel-render.1.gz
#   component docs     share/doc/spindrel/: README.md, docs/ (the manual), CHANGELOG.md,
#                      copyright, changelog.gz
# The plug-in folders are lib/vst3 and lib/lv2 under every prefix, never the
# multiarch library folder GNUInstallDirs picks for /usr on Debian: those two
# are where hosts search.
#
# In the home of whoever installs (component user-plugins, which a plain
# `cmake --install` leaves out): ~/.vst3/Spindrel.vst3, ~/.lv2/Spindrel.lv2,
# ~/.vst3/presets/Tarnlow/Spindrel/. The home is read when installing (see
# cmake/UserInstall.cmake).
#
# `cmake --install` copies what is built and builds nothing; the target
# SpindrelInstallFiles builds all of it and no more (scripts/package.sh).

if(NOT UNIX OR APPLE)
    return()
endif()

include(GNUInstallDirs)
find_program(SPINDREL_GZIP gzip REQUIRED)

set(SPINDREL_INSTALL_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/spindrel")
set(SPINDREL_INSTALL_VST3_PRESETDIR "${CMAKE_INSTALL_DATAROOTDIR}/vst3/presets/Tarnlow/Spindrel")

# The package maker's address, in the package and in its Debian changelog.
set(SPINDREL_PACKAGE_MAINTAINER "Tarnlow <spindrel@tarnlow.com>" CACHE STRING
    "Maintainer of the Debian package, as Name <address>")

# CPack installs before it packs, and by default it would build the whole
# tree first, tests and benchmarks included; packaging needs only
# SpindrelInstallFiles.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

add_custom_target(SpindrelInstallFiles)

if(SPINDREL_BUILD_PLUGIN_FORMATS)
    set(spindrel_artefacts "${CMAKE_BINARY_DIR}/Spindrel_artefacts/$<CONFIG>")
    # Factory presets for VST3 hosts are written here, and the LV2 ones into
    # the bundle, after each link of the bundles (cmake/FactoryPresets.cmake),
    # so building the bundles builds them.
    set(spindrel_vst3_presets "${CMAKE_BINARY_DIR}/presets/vst3")

    # Hosts load the libraries in the bundles, nobody runs them: rw-r--r--, as
    # Debian has shared libraries (the linker leaves them executable).
    set(spindrel_bundle_permissions
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    install(DIRECTORY "${spindrel_artefacts}/VST3/Spindrel.vst3"
            DESTINATION lib/vst3 COMPONENT plugins ${spindrel_bundle_permissions})
    install(DIRECTORY "${spindrel_artefacts}/LV2/Spindrel.lv2"
            DESTINATION lib/lv2 COMPONENT plugins ${spindrel_bundle_permissions})
    install(DIRECTORY "${spindrel_vst3_presets}/"
            DESTINATION "${SPINDREL_INSTALL_VST3_PRESETDIR}" COMPONENT plugins OPTIONAL
            FILES_MATCHING PATTERN "*.vstpreset")

    install(CODE "set(SPINDREL_VST3_BUNDLE \"${spindrel_artefacts}/VST3/Spindrel.vst3\")
                  set(SPINDREL_LV2_BUNDLE \"${spindrel_artefacts}/LV2/Spindrel.lv2\")
                  set(SPINDREL_VST3_PRESETS \"${spindrel_vst3_presets}\")
                  include(\"${CMAKE_SOURCE_DIR}/cmake/UserInstall.cmake\")"
            COMPONENT user-plugins EXCLUDE_FROM_ALL)

    # `cmake --install --strip`, and CPack with CPACK_STRIP_FILES, strip what
    # install(TARGETS) installs; the bundles are copied as folders, so their
    # libraries are stripped here, as Debian's packaging strips them (dh_strip:
    # the compiler's .comment and .note sections go too).
    string(CONFIGURE [=[
        if(CMAKE_INSTALL_DO_STRIP)
            file(GLOB_RECURSE libraries
                 "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/vst3/Spindrel.vst3/*.so"
                 "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/lv2/Spindrel.lv2/*.so")
            execute_process(COMMAND "@CMAKE_STRIP@" --strip-unneeded --remove-section=.comment
                                    --remove-section=.note ${libraries}
                            COMMAND_ERROR_IS_FATAL ANY)
        endif()]=] spindrel_strip_bundles @ONLY)
    install(CODE "${spindrel_strip_bundles}" COMPONENT plugins)

    add_dependencies(SpindrelInstallFiles Spindrel_VST3 Spindrel_LV2)
endif()

if(SPINDREL_BUILD_TOOLS)
    install(TARGETS spindrel-render RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT tools)
    # What a stripping install leaves of the compiler's notes, as for the bundles.
    string(CONFIGURE [=[
        if(CMAKE_INSTALL_DO_STRIP)
            execute_process(COMMAND "@CMAKE_STRIP@" --remove-section=.comment --remove-section=.note
                                    "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/@CMAKE_INSTALL_BINDIR@/spindrel-render"
                            COMMAND_ERROR_IS_FATAL ANY)
        endif()]=] spindrel_strip_tool @ONLY)
    install(CODE "${spindrel_strip_tool}" COMPONENT tools)

    # The manual page is the tool's own --help and --version, as help2man
    # sets them out, so it cannot tell of options the tool does not take.
    find_program(SPINDREL_HELP2MAN help2man REQUIRED)
    set(spindrel_man_page "${CMAKE_BINARY_DIR}/man/spindrel-render.1")
    add_custom_command(
        OUTPUT "${spindrel_man_page}.gz"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/man"
        COMMAND "${SPINDREL_HELP2MAN}" --no-info --section=1
                "--name=run audio through the Spindrel effect" "--output=${spindrel_man_page}"
                $<TARGET_FILE:spindrel-render>
        # -n leaves the name and time out of the header, so the same page packs the same.
        COMMAND "${SPINDREL_GZIP}" -9nf "${spindrel_man_page}"
        DEPENDS spindrel-render
        COMMENT "Writing the manual page of spindrel-render"
        VERBATIM)
    add_custom_target(SpindrelManPage ALL DEPENDS "${spindrel_man_page}.gz")
    install(FILES "${spindrel_man_page}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT tools)

    add_dependencies(SpindrelInstallFiles spindrel-render SpindrelManPage)
endif()

# The licence in Debian's machine-readable form, and the changelog in
# Debian's, both from the files in the repository.
set(spindrel_doc_build "${CMAKE_BINARY_DIR}/doc")
file(READ "${CMAKE_SOURCE_DIR}/Resources/DMSans-OFL.txt" spindrel_font_licence)
string(REPLACE "\r" "" spindrel_font_licence "${spindrel_font_licence}")
# The licence itself, without the font's own copyright line above it.
string(FIND "${spindrel_font_licence}" "PREAMBLE" spindrel_preamble)
if(spindrel_preamble EQUAL -1)
    message(FATAL_ERROR "Resources/DMSans-OFL.txt holds no OFL PREAMBLE to start the licence text at")
endif()
string(SUBSTRING "${spindrel_font_licence}" ${spindrel_preamble} -1 spindrel_font_licence)
string(REGEX REPLACE "\n+$" "" spindrel_font_licence "${spindrel_font_licence}")
# Continuation lines of a field start with a space, and a blank one is " .".
string(REGEX REPLACE "\n([^\n])" "\n \\1" spindrel_font_licence "${spindrel_font_licence}")
string(REGEX REPLACE "\n\n" "\n .\n" spindrel_font_licence "${spindrel_font_licence}")
string(REGEX REPLACE "\n\n" "\n .\n" spindrel_font_licence "${spindrel_font_licence}")
set(SPINDREL_FONT_LICENCE " ${spindrel_font_licence}")
configure_file("${CMAKE_SOURCE_DIR}/packaging/copyright.in" "${spindrel_doc_build}/copyright" @ONLY)

add_custom_command(
    OUTPUT "${spindrel_doc_build}/changelog.gz"
    COMMAND "${CMAKE_COMMAND}" "-DMARKDOWN=${CMAKE_SOURCE_DIR}/CHANGELOG.md" "-DPACKAGE=spindrel" "-DVERSION=${PROJECT_VERSION}"
            "-DMAINTAINER=${SPINDREL_PACKAGE_MAINTAINER}" "-DOUTPUT=${spindrel_doc_build}/changelog"
            -P "${CMAKE_SOURCE_DIR}/cmake/DebianChangelog.cmake"
    COMMAND "${SPINDREL_GZIP}" -9nf "${spindrel_doc_build}/changelog"
    DEPENDS "${CMAKE_SOURCE_DIR}/CHANGELOG.md" "${CMAKE_SOURCE_DIR}/cmake/DebianChangelog.cmake"
    COMMENT "Writing the Debian changelog from CHANGELOG.md"
    VERBATIM)
add_custom_target(SpindrelDocFiles ALL DEPENDS "${spindrel_doc_build}/changelog.gz")
add_dependencies(SpindrelInstallFiles SpindrelDocFiles)

install(FILES README.md CHANGELOG.md "${spindrel_doc_build}/copyright" "${spindrel_doc_build}/changelog.gz"
        DESTINATION "${SPINDREL_INSTALL_DOCDIR}" COMPONENT docs)
# The manual beside the README, so that the README's links lead somewhere.
install(DIRECTORY docs DESTINATION "${SPINDREL_INSTALL_DOCDIR}" COMPONENT docs
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
