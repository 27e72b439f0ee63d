# Debian's JUCE leaves the codec and image libraries out of its module sources
# and expects the system ones, so whatever pulls in juce_audio_formats or
# juce_graphics links them explicitly.
pkg_check_modules(SPINDREL_SYSTEM_LIBS REQUIRED IMPORTED_TARGET
    flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib)

add_library(spindrel_system_libs INTERFACE)
target_link_libraries(spindrel_system_libs INTERFACE PkgConfig::SPINDREL_SYSTEM_LIBS)
