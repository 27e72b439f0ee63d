# Cross-builds the Windows x64 plug-in and tools on Debian with MinGW-w64:
#   cmake -S . -B build-windows -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake
# scripts/build-windows.sh does that and builds the image libraries first.
#
# The POSIX-thread flavour of the compilers, because std::thread and
# std::mutex need it; the runtime (libgcc, libstdc++, winpthread) is linked in
# statically so a DLL or program needs nothing beside it but Windows itself.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 6.1) # Windows 7: the oldest JUCE 7 supports
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SPINDREL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SPINDREL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SPINDREL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${SPINDREL_MINGW_TRIPLE}-windres)

# Libraries cross-built for the target (libpng, libjpeg) sit in a prefix of
# their own, named by SPINDREL_WINDOWS_PREFIX; the compiler's own come from
# Debian's mingw-w64 packages.
set(CMAKE_FIND_ROOT_PATH /usr/${SPINDREL_MINGW_TRIPLE})
if(SPINDREL_WINDOWS_PREFIX)
    list(PREPEND CMAKE_FIND_ROOT_PATH "${SPINDREL_WINDOWS_PREFIX}")
endif()
# try_compile projects see the toolchain file again, but not the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SPINDREL_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# JUCE's CMake package is the build machine's (Debian's juce-modules-source):
# its juceaide is a Linux program and runs there, and its modules are sources.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
if(NOT JUCE_DIR)
    file(GLOB spindrel_juce_configs /usr/lib/*/cmake/JUCE-*/JUCEConfig.cmake)
    if(spindrel_juce_configs)
        list(GET spindrel_juce_configs 0 spindrel_juce_config)
        get_filename_component(JUCE_DIR "${spindrel_juce_config}" DIRECTORY)
    endif()
endif()

# Windows 7 and later; objects as large as JUCE's GUI modules need the big
# object format.
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0601 -DWINVER=0x0601 -Wa,-mbig-obj")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0601 -DWINVER=0x0601 -Wa,-mbig-obj")

set(spindrel_static_runtime "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${spindrel_static_runtime}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${spindrel_static_runtime}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${spindrel_static_runtime}")
unset(spindrel_static_runtime)
