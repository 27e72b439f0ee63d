// Who the plug-in says it is, once a host has scanned and loaded the bundle.

#include "HostedFormats.h"

namespace hosted
{
class HostedIdentity : public HostedPlugin {};

TEST_P (HostedIdentity, TheBundleHoldsExactlyOneSpindrelByTarnlow)
{
    int spindrels = 0;
    for (auto* type : bundle->foundTypes())
        spindrels += type->name == "Spindrel" ? 1 : 0;

    EXPECT_EQ (spindrels, 1) << "plug-ins named Spindrel found in " << bundle->location();

    const auto& d = bundle->description();
    EXPECT_EQ (d.manufacturerName, "Tarnlow");
    EXPECT_EQ (d.pluginFormatName, GetParam().name);
    EXPECT_FALSE (d.isInstrument) << "registered as an instrument rather than an effect";
    EXPECT_EQ (d.numInputChannels, 2) << "default input channels";
    EXPECT_EQ (d.numOutputChannels, 2) << "default output channels";

    if (juce::String (GetParam().name) == "LV2")
        EXPECT_EQ (d.fileOrIdentifier, SPINDREL_LV2_URI);

    // The version CMakeLists.txt sets, as a VST3 host reads it from the
    // plug-in's class info. JUCE's LV2 hosting reads none; Lv2DescriptionTests
    // checks the one the LV2 description carries.
    if (juce::String (GetParam().name) == "VST3")
        EXPECT_EQ (d.version, SPINDREL_VERSION) << "the version a VST3 host shows";
}

// The category a host files the plug-in under, as each format's scan reads it
// from the bundle: VST3's sub-categories, LV2's plug-in class.
TEST_P (HostedIdentity, HostsFileItAsAnEffectOfItsKind)
{
    const auto& d = bundle->description();
    const auto expected = juce::String (GetParam().name) == "VST3" ? "Fx" : "Delay Plugin";
    EXPECT_EQ (d.category, expected) << "category read from " << bundle->location();
}

TEST_P (HostedIdentity, AnEffectWithoutMidiLatencyOrTailThatHasAnEditor)
{
    const auto d = host::HostDriver (hostedFactory()).describe();

    EXPECT_EQ (d.name, "Spindrel");
    EXPECT_FALSE (d.acceptsMidi);
    EXPECT_FALSE (d.producesMidi);
    EXPECT_EQ (d.latencySamples, 0);
    EXPECT_EQ (d.tailSeconds, 0.0);
    EXPECT_TRUE (d.hasEditor);
}

TEST_P (HostedIdentity, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    const auto d = host::HostDriver (hostedFactory()).describe();

    EXPECT_EQ (d.acceptsMono, GetParam().carriesMono) << "mono in to mono out";
    EXPECT_TRUE (d.acceptsStereo) << "stereo in to stereo out";
    EXPECT_FALSE (d.acceptsMonoToStereo) << "mono in to stereo out must be refused";
    EXPECT_FALSE (d.acceptsStereoToMono) << "stereo in to mono out must be refused";
}

SPINDREL_INSTANTIATE_FOR_EVERY_FORMAT (HostedIdentity);
} // namespace hosted
