// A host's project keeps the plug-in's settings: what one instance saves, a
// new instance restores.

#include "HostedFormats.h"
#include "OwnParameters.h"

namespace hosted
{
class HostedState : public HostedPlugin {};

TEST_P (HostedState, ANewInstanceRestoresEverySavedValue)
{
    // Every parameter away from its default, so a restore that falls back to
    // defaults cannot pass.
    const std::pair<const char*, float> settings[] = {
        { "On", 0.0f },      { "Speed", 3.0f / 19.0f }, { "Refresh", 18.0f / 19.0f }, { "Depth", 0.3f },
        { "Shape", 0.9f },   { "Offset", 0.125f },      { "Slice", 0.8f },            { "Input", 0.25f },
        { "Mix", 0.4f },     { "Output", 0.625f },
    };

    // Some formats hand parameter changes and restored settings across only
    // while audio runs, so each instance plays a block as in a session.
    const auto playABlock = [] (host::HostDriver& driver)
    {
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        driver.process (block);
    };

    host::HostDriver saving (hostedFactory());
    auto& original = saving.instantiate();
    saving.prepare (48000.0, 512);

    for (const auto& [name, normalised] : settings)
    {
        auto* parameter = findByName (original, name);
        ASSERT_NE (parameter, nullptr) << "the host lists no parameter " << name;
        automate (*parameter, normalised);
    }

    playABlock (saving);
    const auto state = saving.saveState();
    ASSERT_GT (state.getSize(), 0u) << "the plug-in saved nothing";

    host::HostDriver restoring (hostedFactory());
    auto& restored = restoring.instantiate();
    restoring.prepare (48000.0, 512);
    restoring.restoreState (state);
    playABlock (restoring);

    for (const auto& [name, normalised] : settings)
    {
        SCOPED_TRACE (name);
        auto* before = findByName (original, name);
        auto* after = findByName (restored, name);
        ASSERT_NE (after, nullptr);

        // Normalised values cross the format as floats, so they come back to within float rounding.
        EXPECT_NEAR (after->getValue(), before->getValue(), 1.0e-6f) << "normalised value after restore";
        EXPECT_EQ (after->getCurrentValueAsText(), before->getCurrentValueAsText()) << "text after restore";
    }
}

SPINDREL_INSTANTIATE_FOR_EVERY_FORMAT (HostedState);
} // namespace hosted
