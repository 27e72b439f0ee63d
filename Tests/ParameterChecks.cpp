/*
 * Test helpers that report what is wrong with the processor's parameters and with the engine's
 * copies of them. parameterFaults runs checkOne over the IDs in host order. engineFaults compares
 * every engine field with its parameter's raw value, and engineFaultsAtTheNextBlock first runs one
 * silent block so that the processor copies the values again. parameterValues takes a snapshot in
 * the same order, and differences compares two such snapshots bit for bit. Each check returns an
 * empty string on success; otherwise it returns a text describing the first problem found.
 */
#include "ParameterChecks.h"

#include <cmath>
#include <cstring>

namespace checks
{
namespace
{
// Runs three checks in order (finite, inside the range, on the grid) and stops at the first one
// that fails.
juce::String checkOne (TarnlowSpindrelAudioProcessor& p, const juce::String& id)
{
    auto* parameter = p.treeState.getParameter (id);
    const float value = p.treeState.getRawParameterValue (id)->load();
    const float normalised = parameter->getValue();
    const auto range = parameter->getNormalisableRange();
    // Every message includes both the plain and the normalised value at nine digits, so that a
    // near miss stays visible.
    const auto name = id + " = " + juce::String (value, 9) + " (normalised " + juce::String (normalised, 9) + ")";

    // NaN fails every comparison, so the range test below would let it pass; finiteness has to be
    // checked first.
    if (! std::isfinite (value) || ! std::isfinite (normalised))
        return name + " is not a finite number";

    if (value < range.start || value > range.end || normalised < 0.0f || normalised > 1.0f)
        return name + " lies outside [" + juce::String (range.start) + ", " + juce::String (range.end) + "]";

    // The floats step by 0.01, the choices and the switch by whole numbers.
    const double interval = range.interval > 0.0f ? (double) range.interval : 1.0;
    // Counts how many intervals the value lies above the range start. For example, slice at -42.25
    // gives (-42.25 + 100) / 0.01 = 5775, which is on the grid, while -42.255 gives 5774.5.
    const double steps = ((double) value - (double) range.start) / interval;

    // A tolerance of a thousandth of a step absorbs float rounding, since values like -42.25 in
    // steps of 0.01 are not exact in binary.
    if (std::abs (steps - std::round (steps)) > 1.0e-3)
        return name + " lies off its grid of " + juce::String (interval);

    return {};
}

} // namespace

juce::String engineFaults (TarnlowSpindrelAudioProcessor& p)
{
    // Raw values are in plain units, the same units the engine fields hold.
    const auto value = [&] (const juce::String& id) { return p.treeState.getRawParameterValue (id)->load(); };
    const auto& e = p.engine;

    // The floats must match exactly, because the engine should hold the raw value unchanged.
    // Choices compare as whole indices, and the switch counts as on from 0.5 upward.
    const std::pair<const juce::String*, bool> agree[] = {
        { &onID, e.isOn.get() == (value (onID) >= 0.5f) },
        { &speedID, e.speedIndex.get() == (int) value (speedID) },
        { &refreshID, e.refreshIndex.get() == (int) value (refreshID) },
        { &depthID, e.depth.get() == value (depthID) },
        { &shapeID, e.shape.get() == value (shapeID) },
        { &offsetID, e.offset.get() == value (offsetID) },
        { &sliceID, e.slice.get() == value (sliceID) },
        { &inputID, e.inputGainDb.get() == value (inputID) },
        { &mixID, e.mix.get() == value (mixID) },
        { &outputID, e.outputGainDb.get() == value (outputID) },
    };

    // Reports the first disagreement in the table's order.
    for (const auto& [id, same] : agree)
        if (! same)
            return "the engine's copy of " + *id + " differs from the parameter";

    return {};
}

juce::String engineFaultsAtTheNextBlock (TarnlowSpindrelAudioProcessor& p)
{
    // Uses at least one channel even if the processor reports no outputs, and a single sample so
    // the block barely runs the engine.
    juce::AudioBuffer<float> block (juce::jmax (1, p.getTotalNumOutputChannels()), 1);
    block.clear();
    juce::MidiBuffer midi;
    // The block's start is where the processor copies the parameter values into the engine.
    p.processBlock (block, midi);
    return engineFaults (p);
}

juce::String parameterFaults (TarnlowSpindrelAudioProcessor& p)
{
    for (const auto* id : Parameters::idsInHostOrder())
        if (auto fault = checkOne (p, *id); fault.isNotEmpty())
            return fault;

    return {};
}

std::vector<float> parameterValues (TarnlowSpindrelAudioProcessor& p)
{
    std::vector<float> values;

    for (const auto* id : Parameters::idsInHostOrder())
        values.push_back (p.treeState.getRawParameterValue (*id)->load());

    return values;
}

juce::String differences (const std::vector<float>& expected, const std::vector<float>& actual)
{
    const auto& ids = Parameters::idsInHostOrder();

    // Compares only the part both lists share. memcmp compares bit patterns, so 0 and -0 count as
    // different.
    for (size_t i = 0; i < expected.size() && i < actual.size(); ++i)
        if (std::memcmp (&expected[i], &actual[i], sizeof (float)) != 0)
            return *ids[i] + " is " + juce::String (actual[i], 6) + ", expected " + juce::String (expected[i], 6);

    // A difference in length is reported only when the shared part matches.
    if (expected.size() != actual.size())
        return "different parameter counts";

    return {};
}
} // namespace checks
