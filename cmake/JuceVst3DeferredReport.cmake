# The VST3 build's controller tells the host that a state changed every value
# after setting the state, not while the host is still inside the call.
#
# JUCE 7.0.5's VST3 wrapper calls the host's restartComponent(kParamValuesChanged)
# from inside IEditController::setComponentState. Ardour 7.3 (Debian 12's)
# holds a lock across setting a state and takes the same lock in
# restartComponent, so choosing a VST3 preset there froze Ardour for good.
# cmake/patches/juce-vst3-deferred-report.patch makes the wrapper post that
# report to the message thread instead, and setComponentState return kResultOk
# so that Ardour reads the values while it loads the preset (the patch's header
# says what and why).
#
# Only the VST3 wrapper target compiles from the patched copy, a copy of its
# own beside the LV2 one: LV2, Standalone and the shared code keep compiling
# the system's files (cmake/JuceWrapperPatch.cmake). The Windows cross-build
# compiles the same copy.

if(TARGET Spindrel_VST3)
    spindrel_patch_juce_wrapper(VST3 juce-vst3-deferred-report)
endif()
