# The factory presets reach hosts as files: LV2 presets inside the bundle,
# VST3 .vstpreset files in build/presets/vst3 (installed where VST3 hosts
# look). spindrel-preset-writer writes both after each link of the bundles,
# from the table in Source/Plugin/FactoryPresets.cpp and the plug-in's own state.
# The four-letter codes as the numbers JUCE's wrappers make of them.
string(HEX "${spindrel_manufacturer_code}" spindrel_manufacturer_code_hex)
string(HEX "${spindrel_plugin_code}" spindrel_plugin_code_hex)

spindrel_add_hosting_app(spindrel-preset-writer)
target_sources(spindrel-preset-writer PRIVATE
    Tools/PresetWriter/Main.cpp
    Tools/PresetWriter/PresetState.h
    Tools/PresetWriter/PresetState.cpp
    Tools/PresetWriter/Lv2Presets.h
    Tools/PresetWriter/Lv2Presets.cpp
    Tools/PresetWriter/Vst3Presets.h
    Tools/PresetWriter/Vst3Presets.cpp)
# The VST3 SDK's preset file code, compiled into JUCE's hosting, is declared here.
target_include_directories(spindrel-preset-writer PRIVATE
    "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")
target_compile_definitions(spindrel-preset-writer PRIVATE
    SPINDREL_MANUFACTURER_CODE=0x${spindrel_manufacturer_code_hex}
    SPINDREL_PLUGIN_CODE=0x${spindrel_plugin_code_hex})

set(SPINDREL_VST3_PRESETS_DIR "${CMAKE_BINARY_DIR}/presets/vst3")

foreach(format LV2 VST3)
    if(TARGET Spindrel_${format})
        add_dependencies(Spindrel_${format} spindrel-preset-writer)
        # A rebuilt writer relinks the bundle, so JUCE writes its description
        # afresh and the presets are written again from it.
        set_property(TARGET Spindrel_${format} APPEND PROPERTY LINK_DEPENDS "$<TARGET_FILE:spindrel-preset-writer>")
    endif()
endforeach()

if(TARGET Spindrel_LV2)
    add_custom_command(TARGET Spindrel_LV2 POST_BUILD
        COMMAND spindrel-preset-writer lv2 "$<TARGET_FILE_DIR:Spindrel_LV2>"
        VERBATIM)
endif()

if(TARGET Spindrel_VST3)
    get_target_property(spindrel_vst3_artefact Spindrel_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
    add_custom_command(TARGET Spindrel_VST3 POST_BUILD
        COMMAND spindrel-preset-writer vst3 "${spindrel_vst3_artefact}" "${SPINDREL_VST3_PRESETS_DIR}"
        VERBATIM)
endif()
