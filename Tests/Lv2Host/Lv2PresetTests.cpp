// The factory presets as LV2 hosts see them: lilv, the library most Linux
// hosts read bundles with, finds every preset of the table by name in the
// built bundle, and restoring each into the running plug-in (its state, and
// its control ports as jalv and Audacity set them) leaves exactly the table's
// values on the ports and in the settings the plug-in then saves.

#include "FactoryPresets.h"
#include "Lv2Instance.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>

// Test names and failures name a preset, not its bytes.
namespace FactoryPresets
{
void PrintTo (const Preset& preset, std::ostream* os) { *os << preset.name; }
} // namespace FactoryPresets

namespace
{
const std::string pluginUri = SPINDREL_LV2_URI;
const std::string bundle = SPINDREL_LV2_BUNDLE;
const std::string settingsKey = pluginUri + ":StateString";

TEST (Lv2FactoryPresets, TheBundleListsEveryPresetByNameAndNothingElse)
{
    lv2host::Lv2Instance plugin (bundle, pluginUri, 48000.0, 512);
    std::vector<std::string> listed, table;
    for (const auto& [uri, label] : plugin.presets())
        listed.push_back (label);
    for (const auto& preset : FactoryPresets::all())
        table.emplace_back (preset.name);

    std::sort (listed.begin(), listed.end());
    std::sort (table.begin(), table.end());
    EXPECT_EQ (listed, table) << "preset labels lilv finds in " << bundle << " (an empty one is JUCE's program preset)";
}

class Lv2FactoryPreset : public ::testing::TestWithParam<FactoryPresets::Preset> {};

TEST_P (Lv2FactoryPreset, RestoresExactlyTheTablesValues)
{
    const auto& preset = GetParam();
    lv2host::Lv2Instance plugin (bundle, pluginUri, 48000.0, 512);

    std::string uri;
    for (const auto& [presetUri, label] : plugin.presets())
        if (label == preset.name)
            uri = presetUri;
    ASSERT_FALSE (uri.empty()) << "lilv lists no preset labelled " << preset.name;
    ASSERT_TRUE (plugin.applyPreset (uri)) << "lilv could not read " << uri;

    for (const auto* id : { "on", "speed", "refresh", "depth", "shape", "offset", "slice", "input", "mix", "output" })
        EXPECT_EQ (plugin.control (std::string ("spindrel_") + id), FactoryPresets::plainValue (preset, id))
            << "control port of " << id << " after " << preset.name;

    // Audio runs, as in a host, before the host saves the project.
    std::vector<float> silence (512, 0.0f), out1 (512), out2 (512);
    plugin.run ({ silence.data(), silence.data() }, { out1.data(), out2.data() }, 512, {});

    juce::MemoryBlock saved;
    ASSERT_TRUE (saved.fromBase64Encoding (plugin.savedString (settingsKey))) << "the plug-in saved no settings";
    TarnlowSpindrelAudioProcessor reader;
    reader.setStateInformation (saved.getData(), (int) saved.getSize());

    for (auto* p : reader.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (ranged, nullptr);
        const auto expected = ranged->convertTo0to1 (FactoryPresets::plainValue (preset, ranged->getParameterID()));
        EXPECT_EQ (ranged->getValue(), expected) << ranged->getParameterID() << " after " << preset.name << " (normalised; exact)";
    }
}

INSTANTIATE_TEST_SUITE_P (Table, Lv2FactoryPreset, ::testing::ValuesIn (FactoryPresets::all()),
                          [] (const auto& test) { return FactoryPresets::slug (test.param).replace ("-", "_").toStdString(); });
} // namespace
