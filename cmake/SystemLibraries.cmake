# Debian's JUCE leaves the codec and image libraries out of its module sources
# and expects the system ones, so whatever pulls in juce_audio_formats or
# juce_graphics links them explicitly.
if(WIN32)
    # Cross-built for Windows (scripts/build-windows.sh): libpng and libjpeg
    # from Debian's sources in the build folder's prefix, zlib from Debian's
    # mingw-w64 package. All static, so the plug-in's DLL carries them. No
    # FLAC or Ogg Vorbis there: the renderer reads and writes WAV and AIFF.
    find_path(SPINDREL_PNG_INCLUDE_DIR png.h REQUIRED)
    find_path(SPINDREL_JPEG_INCLUDE_DIR jpeglib.h REQUIRED)
    find_path(SPINDREL_ZLIB_INCLUDE_DIR zlib.h REQUIRED)
    find_library(SPINDREL_PNG_LIBRARY NAMES libpng16.a libpng.a REQUIRED)
    find_library(SPINDREL_JPEG_LIBRARY NAMES libjpeg.a REQUIRED)
    find_library(SPINDREL_ZLIB_LIBRARY NAMES libz.a REQUIRED)

    add_library(spindrel_system_libs INTERFACE)
    target_include_directories(spindrel_system_libs INTERFACE
        "${SPINDREL_PNG_INCLUDE_DIR}" "${SPINDREL_JPEG_INCLUDE_DIR}" "${SPINDREL_ZLIB_INCLUDE_DIR}")
    target_link_libraries(spindrel_system_libs INTERFACE
        "${SPINDREL_PNG_LIBRARY}" "${SPINDREL_JPEG_LIBRARY}" "${SPINDREL_ZLIB_LIBRARY}")
    target_compile_definitions(spindrel_system_libs INTERFACE JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0)
    return()
endif()

pkg_check_modules(SPINDREL_SYSTEM_LIBS REQUIRED IMPORTED_TARGET
    flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib)

add_library(spindrel_system_libs INTERFACE)
target_link_libraries(spindrel_system_libs INTERFACE PkgConfig::SPINDREL_SYSTEM_LIBS)
