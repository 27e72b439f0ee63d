// The LV2 build as hosts built around control ports meet it (ecasound,
// lv2apply, jalv's console, Audacity): every parameter is an input control port
// as well as a patch property, the atom ports and the features a full host
// gives may be left out, and whatever a host sets on the ports is heard exactly
// as the same settings in the processor run in this process.

#include "Lv2Instance.h"

#include "HostDriver.h"
#include "PluginProcessor.h"
#include "RenderToolFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numBlocks = 200; // a little over 2 s: four cycles of the default settings at 120 BPM

const std::string bundle = SPINDREL_LV2_BUNDLE;
const std::string pluginUri = SPINDREL_LV2_URI;

std::string symbolFor (const juce::String& id) { return "spindrel_" + id.toStdString(); }

juce::RangedAudioParameter& parameter (juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->getParameterID() == id)
            return *ranged;
    throw std::invalid_argument ("no parameter " + id.toStdString());
}

// A port move, as a host's slider or command line makes it: before the block with this index.
struct Move
{
    int block;
    juce::String id;
    float plain;
};

struct Rendered
{
    juce::AudioBuffer<float> lv2, reference;
    std::map<int, std::vector<lv2host::PatchSet>> echoes; // block index -> the patch:Sets written in it
};

// The same input through the bundle, the moves made on its control ports and
// no events (these hosts send no position: the no-position rules), and
// through the processor in this process with its play head reporting no
// position: the moves before the first block set before the processor is
// prepared (as a project's settings, or spindrel-render's, are), the later
// ones as plain values before the same blocks.
Rendered render (const std::vector<Move>& moves, const lv2host::HostFeatures& features = {}, int lv2MaxBlock = blockSize)
{
    const auto input = makeTestSignal (2, numBlocks * blockSize, sampleRate);
    Rendered out { juce::AudioBuffer<float> (2, input.getNumSamples()), input, {} };

    lv2host::Lv2Instance plugin (bundle, pluginUri, sampleRate, lv2MaxBlock, features);
    host::HostDriver reference;
    auto& processor = reference.instantiate();
    const auto setInReference = [&] (const Move& move)
    {
        if (std::isnan (move.plain))
            return;
        auto& p = parameter (processor, move.id);
        // A switch's port is on above 0, as LV2 has it.
        const float plain = p.isBoolean() ? (move.plain > 0.0f ? 1.0f : 0.0f) : move.plain;
        p.setValueNotifyingHost (p.convertTo0to1 (plain));
    };

    for (const auto& move : moves)
        if (move.block == 0)
            setInReference (move);

    EXPECT_TRUE (reference.setChannels (2));
    reference.prepare (sampleRate, blockSize);
    reference.playHead().transport.hasPosition = false;

    for (int b = 0; b < numBlocks; ++b)
    {
        for (const auto& move : moves)
        {
            if (move.block != b)
                continue;
            plugin.setControl (symbolFor (move.id), move.plain);
            if (b > 0)
                setInReference (move);
        }

        const int start = b * blockSize;
        plugin.run ({ input.getReadPointer (0, start), input.getReadPointer (1, start) },
                    { out.lv2.getWritePointer (0, start), out.lv2.getWritePointer (1, start) }, blockSize, {});
        if (auto sets = plugin.patchSetsOut(); ! sets.empty())
            out.echoes[b] = std::move (sets);

        juce::AudioBuffer<float> block (out.reference.getArrayOfWritePointers(), 2, start, blockSize);
        reference.process (block);
    }
    return out;
}

::testing::AssertionResult bitIdentical (const Rendered& r)
{
    const auto at = firstDifference (r.lv2, r.reference);
    if (at < 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the LV2 plug-in's output first differs from the processor's at sample " << at
                                         << " (block " << at / blockSize << ")";
}

// Property: lilv, as every such host reads the bundle, finds each parameter
// as an input control port named for it, with the parameter's plain range and
// default; the two note divisions as enumerations whose points are their
// indices, labelled with the value texts; ON as a switch.
TEST (Lv2ControlPorts, EveryParameterIsAControlPortWithItsRangeAndTexts)
{
    auto* world = lilv_world_new();
    auto* bundleUri = lilv_new_uri (world, ("file://" + bundle + "/").c_str());
    lilv_world_load_bundle (world, bundleUri);
    auto* uri = lilv_new_uri (world, pluginUri.c_str());
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    ASSERT_NE (plugin, nullptr) << "lilv found no " << pluginUri << " in " << bundle;

    auto* controlClass = lilv_new_uri (world, LILV_URI_CONTROL_PORT);
    auto* inputClass = lilv_new_uri (world, LILV_URI_INPUT_PORT);
    auto* toggled = lilv_new_uri (world, LV2_CORE__toggled);
    auto* enumeration = lilv_new_uri (world, LV2_CORE__enumeration);

    TarnlowSpindrelAudioProcessor processor;
    int previousIndex = -1;

    for (auto* p : processor.getParameters())
    {
        auto& param = dynamic_cast<juce::RangedAudioParameter&> (*p);
        const auto symbol = symbolFor (param.getParameterID());
        SCOPED_TRACE (symbol);

        auto* symbolNode = lilv_new_string (world, symbol.c_str());
        const auto* port = lilv_plugin_get_port_by_symbol (plugin, symbolNode);
        lilv_node_free (symbolNode);
        ASSERT_NE (port, nullptr) << "no port with the symbol " << symbol;

        EXPECT_TRUE (lilv_port_is_a (plugin, port, controlClass) && lilv_port_is_a (plugin, port, inputClass));
        const auto index = (int) lilv_port_get_index (plugin, port);
        EXPECT_GT (index, previousIndex) << "the ports follow the parameters' order";
        previousIndex = index;

        auto* name = lilv_port_get_name (plugin, port);
        EXPECT_EQ (juce::String (lilv_node_as_string (name)), param.getName (1024));
        lilv_node_free (name);

        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        lilv_port_get_range (plugin, port, &def, &min, &max);
        ASSERT_TRUE (def != nullptr && min != nullptr && max != nullptr);
        const auto& range = param.getNormalisableRange();
        EXPECT_FLOAT_EQ (lilv_node_as_float (min), range.start);
        EXPECT_FLOAT_EQ (lilv_node_as_float (max), range.end);
        EXPECT_FLOAT_EQ (lilv_node_as_float (def), param.convertFrom0to1 (param.getDefaultValue()));
        lilv_node_free (def);
        lilv_node_free (min);
        lilv_node_free (max);

        const bool isSwitch = dynamic_cast<juce::AudioParameterBool*> (&param) != nullptr;
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&param);
        EXPECT_EQ (lilv_port_has_property (plugin, port, toggled), isSwitch);
        EXPECT_EQ (lilv_port_has_property (plugin, port, enumeration), choice != nullptr);

        if (choice != nullptr)
        {
            auto* points = lilv_port_get_scale_points (plugin, port);
            std::map<int, juce::String> labels;
            LILV_FOREACH (scale_points, i, points)
            {
                const auto* point = lilv_scale_points_get (points, i);
                labels[(int) lilv_node_as_float (lilv_scale_point_get_value (point))] = lilv_node_as_string (lilv_scale_point_get_label (point));
            }
            lilv_scale_points_free (points);

            ASSERT_EQ ((int) labels.size(), choice->choices.size()) << "one scale point per choice, each at its own index";
            for (int i = 0; i < choice->choices.size(); ++i)
                EXPECT_EQ (labels[i], choice->choices[i]) << "scale point " << i;
        }
    }

    for (auto* node : { bundleUri, uri, controlClass, inputClass, toggled, enumeration })
        lilv_node_free (node);
    lilv_world_free (world);
}

// Property: values a host sets on the ports before the first block are the
// settings the plug-in starts with, bit for bit as the processor given them
// before it was prepared: the first gesture included (Speed sizes the first
// capture).
struct StartCase
{
    const char* what;
    std::vector<Move> moves;
};

const StartCase startCases[] = {
    { "nothing set: the defaults", {} },
    { "mix 50", { { 0, "mix", 50.0f } } },
    { "speed 1/8 (index 10) every 1/4 (index 13)", { { 0, "speed", 10.0f }, { 0, "refresh", 13.0f } } },
    { "speed 1/4 (index 13) every 1 BAR (index 18): a first cycle of 2 s", { { 0, "speed", 13.0f }, { 0, "refresh", 18.0f } } },
    { "every shaping parameter at once",
      { { 0, "depth", 30.0f }, { 0, "shape", 80.0f }, { 0, "offset", 25.0f }, { 0, "slice", -40.0f },
        { 0, "input", 6.0f }, { 0, "output", -3.5f } } },
    { "off", { { 0, "on", 0.0f } } },
    { "a switch at 0.3: on, as LV2 reads a toggle above 0", { { 0, "on", 0.3f } } },
    { "outside the ranges: clamped", { { 0, "mix", 250.0f }, { 0, "input", -90.0f } } },
    { "a division between two: the nearer", { { 0, "speed", 9.6f } } },
};

TEST (Lv2ControlPorts, ValuesSetBeforeTheFirstBlockAreTheStartingSettings)
{
    for (const auto& c : startCases)
    {
        SCOPED_TRACE (c.what);
        auto moves = c.moves;
        // The processor clamps what the ports clamp.
        EXPECT_TRUE (bitIdentical (render (moves)));
    }
}

// Property: a port the host moves while playing takes effect at the next
// block's start, exactly as the processor's parameter set before that block,
// and the plug-in reports the new value as a patch:Set in that block (hosts
// that show the parameters as properties follow it); a port the host leaves
// alone, or sets to NaN, changes nothing and reports nothing.
TEST (Lv2ControlPorts, AMovedPortTakesEffectAtTheNextBlockAndIsReported)
{
    const auto rendered = render ({ { 40, "mix", 40.0f },
                                    { 75, "speed", 12.0f },
                                    { 90, "mix", std::numeric_limits<float>::quiet_NaN() },
                                    { 120, "on", 0.0f },
                                    { 140, "on", 0.3f }, // on, as a toggle above 0
                                    { 160, "on", 1.0f } });
    EXPECT_TRUE (bitIdentical (rendered));

    const auto reported = [&] (int block, const std::string& id, float value)
    {
        const auto it = rendered.echoes.find (block);
        if (it == rendered.echoes.end())
            return false;
        for (const auto& set : it->second)
            if (set.property == pluginUri + ":" + id && set.value == value)
                return true;
        return false;
    };

    EXPECT_TRUE (reported (40, "mix", 40.0f)) << "mix moved to 40 before block 40";
    EXPECT_TRUE (reported (75, "speed", 12.0f)) << "speed moved to index 12 before block 75";
    EXPECT_TRUE (reported (120, "on", 0.0f)) << "ON switched off before block 120";
    EXPECT_TRUE (reported (140, "on", 1.0f)) << "ON at 0.3 before block 140";

    std::vector<int> blocksWithReports;
    for (const auto& [block, sets] : rendered.echoes)
        blocksWithReports.push_back (block);
    EXPECT_EQ (blocksWithReports, (std::vector<int> { 40, 75, 120, 140 })) << "reports only where a setting moved (NaN is no move; "
                                                                               "ON from 0.3 to 1 stays on)";
}

// Property: hosts that give less than a full host still get the plug-in, and
// the same sound: without bounded block lengths or options (the largest block
// then taken as 4096, longer ones still worked through), with the largest
// block written as Audacity 3.2 does (an atom:Int eight bytes long), with
// both atom ports left unconnected (no events: the no-position rules), and
// with no URID map at all (the plug-in then numbers its URIs itself).
struct FeatureCase
{
    const char* what;
    lv2host::HostFeatures features;
};

lv2host::HostFeatures with (std::function<void (lv2host::HostFeatures&)> change)
{
    lv2host::HostFeatures f;
    change (f);
    return f;
}

const FeatureCase featureCases[] = {
    { "a full host", {} },
    { "no bounded block length (Audacity, ecasound)", with ([] (auto& f) { f.boundedBlockLength = false; }) },
    { "no options at all (lv2apply before 0.24)", with ([] (auto& f) { f.options = false; f.boundedBlockLength = false; }) },
    { "the largest block as an 8-byte atom:Int (Audacity 3.2)", with ([] (auto& f) { f.blockLength = lv2host::HostFeatures::BlockLength::int64AsInt; }) },
    { "options without the largest block", with ([] (auto& f) { f.blockLength = lv2host::HostFeatures::BlockLength::none; }) },
    { "both atom ports unconnected", with ([] (auto& f) { f.connectEventsIn = false; f.connectEventsOut = false; }) },
    { "no urid:map, no options, no atom ports (lv2apply, ecasound)",
      with ([] (auto& f) { f.uridMap = f.options = f.boundedBlockLength = f.connectEventsIn = f.connectEventsOut = false; }) },
};

TEST (Lv2ControlPorts, HostsThatGiveLessStillGetThePluginAndTheSameSound)
{
    for (const auto& c : featureCases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_TRUE (bitIdentical (render ({ { 0, "mix", 70.0f }, { 50, "depth", 60.0f } }, c.features)));
    }
}

// Property: a project a host saved while a port held an older value than the
// settings (a change made through the property or the editor, which an input
// port cannot follow) restores to the settings. Ardour keeps both: it saves
// the port's value and the plug-in's state, and on loading restores the state
// and sets the port again at the first block. A port moved after that takes
// effect as usual. (Both orders a host may use: the ports set before the
// restore, as lilv's presets do, and after it, as Ardour does.)
TEST (Lv2ControlPorts, AProjectSavedWithAnOlderPortValueRestoresItsSettings)
{
    std::vector<float> silence ((size_t) blockSize, 0.0f), left ((size_t) blockSize), right ((size_t) blockSize);
    const auto runBlock = [&] (lv2host::Lv2Instance& plugin)
    {
        plugin.run ({ silence.data(), silence.data() }, { left.data(), right.data() }, blockSize, {});
    };
    const auto savedMix = [&] (lv2host::Lv2Instance& plugin)
    {
        juce::MemoryBlock saved;
        EXPECT_TRUE (saved.fromBase64Encoding (plugin.savedString (pluginUri + ":StateString")));
        TarnlowSpindrelAudioProcessor reader;
        reader.setStateInformation (saved.getData(), (int) saved.getSize());
        return parameter (reader, "mix").convertFrom0to1 (parameter (reader, "mix").getValue());
    };

    // The session: Mix's port at 40, then Mix set to 45 through a preset's state alone.
    lv2host::Lv2Instance first (bundle, pluginUri, sampleRate, blockSize);
    first.setControl ("spindrel_mix", 40.0f);
    runBlock (first);
    ASSERT_EQ (savedMix (first), 40.0f);

    std::string gentleSway; // mix 45 in its state
    for (const auto& [uri, label] : first.presets())
        if (label == "Gentle Sway")
            gentleSway = uri;
    ASSERT_TRUE (first.applyPreset (gentleSway, false)) << "restoring the state alone, the ports left as they were";
    runBlock (first);
    ASSERT_EQ (savedMix (first), 45.0f) << "the port's older value overrode the state while playing on";
    const auto project = first.saveState();
    ASSERT_NE (project, nullptr);

    for (const bool portsFirst : { true, false })
    {
        SCOPED_TRACE (portsFirst ? "ports set before the restore" : "ports set after the restore (Ardour)");
        lv2host::Lv2Instance loaded (bundle, pluginUri, sampleRate, blockSize);
        if (portsFirst)
            loaded.setControl ("spindrel_mix", 40.0f);
        loaded.restoreState (project);
        if (! portsFirst)
            loaded.setControl ("spindrel_mix", 40.0f);
        runBlock (loaded);
        EXPECT_EQ (savedMix (loaded), 45.0f) << "the saved port value overrode the restored settings";

        loaded.setControl ("spindrel_mix", 70.0f);
        runBlock (loaded);
        EXPECT_EQ (savedMix (loaded), 70.0f) << "a port moved after the restore did not take effect";
    }
}
} // namespace
