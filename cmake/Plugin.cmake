# The plug-in: one shared-code library (target Spindrel) that every format,
# the tests, the tools and the benchmarks link, plus the format wrappers.

set(SPINDREL_LV2_URI "https://tarnlow.com/plugins/spindrel")
# Never change these: hosts and saved projects know the plug-in by them.
set(spindrel_manufacturer_code Tnlw)
set(spindrel_plugin_code Pndl)

set(spindrel_formats VST3 LV2 Standalone)
if(WIN32)
    list(REMOVE_ITEM spindrel_formats LV2)
endif()
if(APPLE)
    list(APPEND spindrel_formats AU)
    if(SPINDREL_AAX_SDK_PATH)
        juce_set_aax_sdk_path("${SPINDREL_AAX_SDK_PATH}")
        list(APPEND spindrel_formats AAX)
    endif()
endif()
if(NOT SPINDREL_BUILD_PLUGIN_FORMATS)
    # JUCE's plug-in client refuses to compile without a format, so the shared
    # code keeps the cheapest one and its wrapper is left out of the build.
    set(spindrel_formats Standalone)
endif()

juce_add_plugin(Spindrel
    PRODUCT_NAME "Spindrel"
    COMPANY_NAME "Tarnlow"
    COMPANY_WEBSITE "https://tarnlow.com"
    DESCRIPTION "Tempo-synced turntable stop and spin-up"
    BUNDLE_ID "com.tarnlow.spindrel"
    PLUGIN_MANUFACTURER_CODE ${spindrel_manufacturer_code}
    PLUGIN_CODE ${spindrel_plugin_code}
    VERSION ${PROJECT_VERSION}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    AAX_CATEGORY ePlugInCategory_Effect
    VST3_CATEGORIES Fx
    AU_MAIN_TYPE kAudioUnitType_Effect
    LV2URI "${SPINDREL_LV2_URI}"
    COPY_PLUGIN_AFTER_BUILD FALSE
    FORMATS ${spindrel_formats})

# LV2 hosts send choice values as plain indices; see the script for why the
# description JUCE writes needs its choice scale points moved to them.
if(TARGET Spindrel_LV2)
    add_custom_command(TARGET Spindrel_LV2 POST_BUILD
        COMMAND "${CMAKE_COMMAND}" "-DTTL=$<TARGET_FILE_DIR:Spindrel_LV2>/dsp.ttl"
                -P "${CMAKE_SOURCE_DIR}/cmake/Lv2ChoiceScalePoints.cmake"
        VERBATIM)
    # The plug-in's class, so hosts list it with delay effects, and no empty e-mail.
    add_custom_command(TARGET Spindrel_LV2 POST_BUILD
        COMMAND "${CMAKE_COMMAND}" "-DBUNDLE=$<TARGET_FILE_DIR:Spindrel_LV2>"
                -P "${CMAKE_SOURCE_DIR}/cmake/Lv2PluginClass.cmake"
        VERBATIM)
    # Steps after a link take no DEPENDS of their own: an edited script relinks
    # the bundle's library instead, so JUCE writes the description afresh and
    # both scripts run on it again (each fails the build when it finds nothing
    # to rewrite, so it must always start from JUCE's own text).
    set_property(TARGET Spindrel_LV2 APPEND PROPERTY LINK_DEPENDS
        "${CMAKE_SOURCE_DIR}/cmake/Lv2ChoiceScalePoints.cmake"
        "${CMAKE_SOURCE_DIR}/cmake/Lv2PluginClass.cmake")
endif()

set(spindrel_resources
    ${CMAKE_SOURCE_DIR}/Resources/SkinOn.png
    ${CMAKE_SOURCE_DIR}/Resources/SkinOff.png
    ${CMAKE_SOURCE_DIR}/Resources/DMSans-Regular.ttf)

if(NOT SPINDREL_BUILD_PLUGIN_FORMATS)
    set_target_properties(Spindrel_Standalone PROPERTIES EXCLUDE_FROM_ALL TRUE)
endif()

juce_add_binary_data(SpindrelBinaryData
    NAMESPACE BinaryData
    HEADER_NAME BinaryData.h
    SOURCES ${spindrel_resources})
# JUCE's rule only reruns when the list of files changes; make it follow the
# files themselves, so that redrawn pictures reach existing build folders.
add_custom_command(
    OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_SpindrelBinaryData/JuceLibraryCode/BinaryData1.cpp"
    APPEND DEPENDS ${spindrel_resources})
set_target_properties(SpindrelBinaryData PROPERTIES POSITION_INDEPENDENT_CODE ON)

# Source/Engine turns samples into samples and knows nothing of the processor
# or the editor; Source/Plugin is what a host talks to; Source/Editor draws it.
# Each folder is on the include path, so files include each other by name.
set(spindrel_source_folders
    "${CMAKE_SOURCE_DIR}/Source/Engine"
    "${CMAKE_SOURCE_DIR}/Source/Plugin"
    "${CMAKE_SOURCE_DIR}/Source/Editor")
set(spindrel_sources)
foreach(folder IN LISTS spindrel_source_folders)
    file(GLOB folder_sources CONFIGURE_DEPENDS "${folder}/*.cpp" "${folder}/*.h")
    list(APPEND spindrel_sources ${folder_sources})
endforeach()
target_sources(Spindrel PRIVATE ${spindrel_sources})
target_include_directories(Spindrel PUBLIC ${spindrel_source_folders})

target_compile_definitions(Spindrel
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_MODAL_LOOPS_PERMITTED=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        # Debian's JUCE ignores the LV2URI argument unless the macro is given too.
        JucePlugin_LV2URI="${SPINDREL_LV2_URI}")

target_link_libraries(Spindrel
    PRIVATE
        SpindrelBinaryData
        juce::juce_audio_utils
        juce::juce_gui_extra
    PUBLIC
        spindrel_system_libs
        spindrel_float_flags
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# Targets outside the plug-in (tests, tools, benchmarks) link the shared code
# through this, which also hands them the JUCE module headers and BinaryData.
add_library(SpindrelShared INTERFACE)
target_link_libraries(SpindrelShared INTERFACE Spindrel)
target_include_directories(SpindrelShared INTERFACE
    $<TARGET_PROPERTY:Spindrel,INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:SpindrelBinaryData,INTERFACE_INCLUDE_DIRECTORIES>)
