# The LV2 build's wrapper reads the musical position the way LV2 hosts send it,
# and offers the parameters as control ports as well as patch properties.
#
# JUCE 7.0.5's LV2 wrapper takes the position from time:beat alone, which
# Ardour and jalv never send (and Carla fills with the beat inside the bar), so
# the LV2 build lost the bar grid there. cmake/patches/juce-lv2-position.patch
# changes the wrapper's play head to read time:bar and time:barBeat (its header
# says what and why). cmake/patches/juce-lv2-control-ports.patch, applied on
# top of it, adds the parameters' control ports and lets hosts leave the atom
# ports and the features out (Audacity, ecasound, lv2apply). The patches go
# onto a copy of juce_audio_plugin_client in the build folder, made at
# configure time; the system's JUCE is left alone.
#
# Only the LV2 wrapper target compiles from the copy: the Standalone and the
# shared code keep compiling the system's files, and the VST3 a copy of its own
# (cmake/JuceVst3DeferredReport.cmake), so none of them sees these patches
# (cmake/JuceWrapperPatch.cmake).

if(TARGET Spindrel_LV2)
    spindrel_patch_juce_wrapper(LV2 juce-lv2-position juce-lv2-control-ports)
endif()
