# Run after JUCE's LV2 helper has written the bundle's description:
#   cmake -D BUNDLE=<bundle folder> -P Lv2PluginClass.cmake
#
# JUCE 7.0.5 describes every effect as a bare lv2:Plugin, so LV2 hosts file
# Spindrel among generic plug-ins. It captures the incoming audio and plays it
# back late, slowed and sped up: a delay-line effect, lv2:DelayPlugin, which
# hosts list as "Delay". JUCE also writes the maker's e-mail as foaf:mbox even
# when there is none, and an empty <> then reads as the bundle's own path; the
# line is dropped.

cmake_minimum_required(VERSION 3.22)

foreach(name manifest.ttl dsp.ttl)
    set(ttl "${BUNDLE}/${name}")
    if(NOT EXISTS "${ttl}")
        message(FATAL_ERROR "no LV2 description at '${ttl}'")
    endif()

    file(READ "${ttl}" description)
    string(REPLACE "\ta lv2:Plugin ;\n" "\ta lv2:Plugin , lv2:DelayPlugin ;\n" description "${description}")
    string(REPLACE "\t\tfoaf:mbox <> ;\n" "" description "${description}")
    file(WRITE "${ttl}" "${description}")
endforeach()
