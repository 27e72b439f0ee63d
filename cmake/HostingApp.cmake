# A console program that hosts plug-ins through JUCE's own VST3 and LV2
# hosting and also carries the plug-in's code compiled straight in: the
# hosted-plug-in tests and the preset writer. Hosting needs a JUCE build of
# its own (the shared-code library is built without it), so such a program
# compiles the plug-in's sources and the host layer itself.
function(spindrel_add_hosting_app target)
    juce_add_console_app(${target} PRODUCT_NAME "${target}")

    target_sources(${target} PRIVATE ${spindrel_sources} "${CMAKE_SOURCE_DIR}/Host/HostDriver.cpp")
    target_include_directories(${target} PRIVATE ${spindrel_source_folders} "${CMAKE_SOURCE_DIR}/Host")

    # Modal loops stay allowed here, unlike in the plug-in: a host's tests
    # run the message loop for a while, as a host's would.
    target_compile_definitions(${target} PRIVATE
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        SPINDREL_LV2_URI="${SPINDREL_LV2_URI}")

    target_link_libraries(${target} PRIVATE
        SpindrelBinaryData
        juce::juce_audio_utils
        juce::juce_gui_extra
        spindrel_system_libs
        spindrel_float_flags
        juce::juce_recommended_config_flags)
endfunction()
