# The Debian package, made by CPack from what `cmake --install` puts under
# /usr (cmake/Install.cmake): bash scripts/package.sh, or by hand
#   cmake --build build --target SpindrelInstallFiles && (cd build && cpack)
# which writes build/spindrel_<version>_<arch>.deb.

if(NOT UNIX OR APPLE)
    return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME spindrel)
set(CPACK_PACKAGE_VENDOR Tarnlow)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tempo-synced turntable stop and spin-up effect (VST3, LV2)")
# Debian shows the lines as they are: each under 80 columns.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Spindrel is a real-time audio effect by Tarnlow. Once in every cycle of a\n"
    "tempo-synced note division it captures a stretch of the incoming audio,\n"
    "slows the live signal to a stop like a braked record, then lets the\n"
    "captured stretch spin back up.\n"
    ".\n"
    "This package holds the VST3 and LV2 plug-ins, which hosts find in\n"
    "/usr/lib/vst3 and /usr/lib/lv2, and spindrel-render, which runs audio\n"
    "files through the effect from the command line.")
set(CPACK_DEBIAN_PACKAGE_NAME spindrel)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SPINDREL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://tarnlow.com)
# The libraries the binaries link, as versioned dependencies (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Folders the package makes are rwxr-xr-x whatever the umask of whoever packs.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

include(CPack)
