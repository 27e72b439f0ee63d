// spindrel-preset-writer: turns the factory preset table into the files each
// plug-in format lists presets from, at build time, from the real plug-in's
// state rather than a hand-written copy of it.
//
//   spindrel-preset-writer lv2 BUNDLE
//       writes BUNDLE/presets.ttl and lists the presets in BUNDLE/manifest.ttl,
//       in place of the one unnamed preset JUCE writes for program 0.
//   spindrel-preset-writer vst3 PLUGIN.vst3 FOLDER
//       checks that the built VST3 loads, and writes one NAME.vstpreset per
//       preset into FOLDER (emptied of .vstpreset files first), each holding
//       the settings block the plug-in itself saves with those settings.
//
// Exit status: 0 done, 1 a file could not be written or read, 2 usage.

#include "Lv2Presets.h"
#include "Vst3Presets.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::String mode = argc > 1 ? argv[1] : "";
    const auto here = juce::File::getCurrentWorkingDirectory();
    juce::String error;

    if (mode == "lv2" && argc == 3)
    {
        if (Lv2Presets::writeInto (here.getChildFile (argv[2]), error))
            return 0;
    }
    else if (mode == "vst3" && argc == 4)
    {
        if (Vst3Presets::writeInto (here.getChildFile (argv[2]), here.getChildFile (argv[3]), error))
            return 0;
    }
    else
    {
        std::cerr << "usage: spindrel-preset-writer lv2 BUNDLE | vst3 PLUGIN.vst3 FOLDER\n";
        return 2;
    }

    std::cerr << "spindrel-preset-writer: " << error << "\n";
    return 1;
}
