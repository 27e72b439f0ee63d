# Run by `cmake --install <build> --component user-plugins` (cmake/Install.cmake
# hands it SPINDREL_VST3_BUNDLE, SPINDREL_LV2_BUNDLE and SPINDREL_VST3_PRESETS).
# Puts the plug-ins where the hosts of whoever installs look for them:
#   ~/.vst3/Spindrel.vst3
#   ~/.lv2/Spindrel.lv2
#   ~/.vst3/presets/Tarnlow/Spindrel/*.vstpreset
# The home is read now, when installing, not when the build was configured.
# Under sudo it is the home of the user who ran sudo, since sudo hands the
# command root's HOME, and what goes there is given to that user, who could
# not otherwise replace or remove it. DESTDIR goes in front, as for any install.

set(home "$ENV{HOME}")
set(owner "")

if(NOT "$ENV{SUDO_USER}" STREQUAL "" AND NOT "$ENV{SUDO_USER}" STREQUAL "root")
    execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(uid STREQUAL "0")
        set(owner "$ENV{SUDO_USER}")
        execute_process(COMMAND getent passwd "${owner}" RESULT_VARIABLE status
                        OUTPUT_VARIABLE entry OUTPUT_STRIP_TRAILING_WHITESPACE)
        # name:password:uid:gid:gecos:home:shell
        string(REPLACE ":" ";" fields "${entry}")
        list(LENGTH fields fieldCount)
        if(NOT status EQUAL 0 OR fieldCount LESS 6)
            message(FATAL_ERROR "sudo was run by '${owner}', a user this system does not know; "
                                "cannot tell which home to install the plug-ins into")
        endif()
        list(GET fields 5 home)
    endif()
endif()

if(home STREQUAL "" OR NOT IS_ABSOLUTE "${home}")
    message(FATAL_ERROR "no home folder to install the plug-ins into (HOME is '${home}')")
endif()

message(STATUS "Installing the plug-ins for ${home}")

set(presetFolder "${home}/.vst3/presets/Tarnlow/Spindrel")
# The modes the system install gives them (cmake/Install.cmake).
set(permissions FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(INSTALL "${SPINDREL_VST3_BUNDLE}" DESTINATION "${home}/.vst3" ${permissions})
file(INSTALL "${SPINDREL_LV2_BUNDLE}" DESTINATION "${home}/.lv2" ${permissions})
if(IS_DIRECTORY "${SPINDREL_VST3_PRESETS}")
    file(INSTALL "${SPINDREL_VST3_PRESETS}/" DESTINATION "${presetFolder}" FILES_MATCHING PATTERN "*.vstpreset")
endif()

if(owner)
    # The folders this may have made, then everything of Spindrel's inside them.
    get_filename_component(bundleName "${SPINDREL_VST3_BUNDLE}" NAME)
    get_filename_component(lv2BundleName "${SPINDREL_LV2_BUNDLE}" NAME)
    set(root "$ENV{DESTDIR}${home}")
    foreach(folder .vst3 .vst3/presets .vst3/presets/Tarnlow .lv2)
        if(IS_DIRECTORY "${root}/${folder}")
            execute_process(COMMAND chown "${owner}:" "${root}/${folder}" RESULT_VARIABLE status)
            if(NOT status EQUAL 0)
                message(FATAL_ERROR "cannot give ${root}/${folder} to ${owner}")
            endif()
        endif()
    endforeach()
    foreach(installed .vst3/${bundleName} .lv2/${lv2BundleName} .vst3/presets/Tarnlow/Spindrel)
        if(EXISTS "${root}/${installed}")
            execute_process(COMMAND chown -R "${owner}:" "${root}/${installed}" RESULT_VARIABLE status)
            if(NOT status EQUAL 0)
                message(FATAL_ERROR "cannot give ${root}/${installed} to ${owner}")
            endif()
        endif()
    endforeach()
endif()
