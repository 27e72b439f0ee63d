// The ten parameters as a host lists them, moves them with normalised values
// and reads their texts back.

#include "HostedFormats.h"
#include "OwnParameters.h"

#include <algorithm>
#include <iterator>

namespace hosted
{
// Fixture shared by both tests; GetParam() supplies the format's traits (listingsPerParameter,
// carriesParameterOrder, carriesValueTexts), so each expectation adapts to what that format can
// report.
class HostedParameters : public HostedPlugin
{
protected:
    // The text a host shows must be ours. Where the format carries no texts,
    // a number must show the parameter's plain value to within half a hundredth.
    void expectShown (const OwnParameter& p, const juce::String& shown, float plainValue, const juce::String& ownText)
    {
        // Choices and switches are compared with our own text in every format. Other parameters
        // are compared with it only where the format carries value texts.
        if (GetParam().carriesValueTexts || p.isChoiceOrSwitch)
        {
            EXPECT_EQ (shown, ownText) << p.name << " at " << plainValue;
        }
        else
        {
            // Units fail this check: "50.00 %" holds a space and a '%', so a format without texts
            // must show the bare "50.00".
            EXPECT_TRUE (shown.containsOnly ("-0123456789.")) << p.name << " shows \"" << shown << "\", not a plain number";
            // The tolerance of 0.005 accepts a number rounded to two decimals: "6.00" passes for
            // 6.0, while "6.01" is 0.01 away and fails.
            EXPECT_NEAR (shown.getFloatValue(), plainValue, 0.005f) << p.name << " shows \"" << shown << "\"";
        }
    }
};

TEST_P (HostedParameters, ListsTheTenWithNamesAndDefaultsAndOneBypass)
{
    const auto listed = host::HostDriver (hostedFactory()).describe().parameters;
    const auto listings = (size_t) GetParam().listingsPerParameter;

    // Some formats list a parameter more than once. With listingsPerParameter 2, for example, the
    // host must see 10 × 2 + 1 = 21 entries.
    ASSERT_EQ (listed.size(), std::size (ownParameters) * listings + 1)
        << "ten parameters (listed " << listings << " time(s) each) and a bypass";
    EXPECT_EQ (std::count_if (listed.begin(), listed.end(), [] (auto& p) { return p.isHostBypass; }), 1) << "bypass parameters";

    if (GetParam().carriesParameterOrder)
        EXPECT_TRUE (listed.back().isHostBypass) << "the last parameter, \"" << listed.back().name << "\", is not the bypass";

    std::vector<host::ParameterInfo> ours;
    // With the bypass removed, positions in `ours` line up with indices in ownParameters, which
    // the order check below relies on.
    std::copy_if (listed.begin(), listed.end(), std::back_inserter (ours), [] (auto& p) { return ! p.isHostBypass; });

    for (size_t i = 0; i < std::size (ownParameters); ++i)
    {
        const auto& own = ownParameters[i];
        SCOPED_TRACE (own.id);

        const auto named = [&] (auto& p) { return p.name == own.name; };
        // An ASSERT, so that a missing or extra listing stops this parameter before the index and
        // default checks run on a wrong set.
        ASSERT_EQ ((size_t) std::count_if (ours.begin(), ours.end(), named), listings) << "parameters named " << own.name;

        if (GetParam().carriesParameterOrder)
            EXPECT_EQ ((size_t) std::distance (ours.begin(), std::find_if (ours.begin(), ours.end(), named)), i)
                << "host index of " << own.name;

        for (const auto& seen : ours)
        {
            if (! named (seen))
                continue;
            // Default normalised value = (default − start) / (end − start). Slice gives (0 −
            // (−100)) / 200 = 0.5; Speed gives 7 / 19.
            EXPECT_NEAR (seen.defaultNormalised, (own.defaultValue - own.start) / (own.end - own.start), 1.0e-6f) << seen.id;
            expectShown (own, seen.defaultText, own.defaultValue, own.defaultText);
            // A fresh instance sits at its defaults, so its current text must match the default
            // text too.
            expectShown (own, seen.currentText, own.defaultValue, own.defaultText);
        }
    }
}

TEST_P (HostedParameters, NormalisedValuesFromTheHostReadBackAsOurTexts)
{
    // The plain value is start + normalised × (end − start). Input at 0.625 gives −24 + 0.625 × 48
    // = 6; Slice at 0.25 gives −100 + 0.25 × 200 = −50.
    struct Case { const char* name; float normalised; float plain; const char* text; };
    const Case cases[] = {
        { "On", 0.0f, 0.0f, "Off" },              { "On", 1.0f, 1.0f, "On" },
        { "Speed", 0.0f, 0.0f, "1/64 T" },        { "Speed", 10.0f / 19.0f, 10.0f, "1/8" },
        { "Refresh", 1.0f, 19.0f, "2 BARS" },     { "Refresh", 13.0f / 19.0f, 13.0f, "1/4" },
        { "Depth", 0.25f, 25.0f, "25.00" },       { "Shape", 1.0f, 100.0f, "100.00" },
        { "Offset", 0.5f, 50.0f, "50.00 %" },     { "Offset", 0.0f, 0.0f, "0 %" },
        { "Slice", 0.25f, -50.0f, "-50.00 %" },   { "Slice", 0.0f, -100.0f, "-100.00 %" },
        { "Input", 0.0f, -24.0f, "-24.00 dB" },   { "Input", 0.625f, 6.0f, "6.00 dB" },
        { "Mix", 0.5f, 50.0f, "50.00 %" },        { "Output", 0.75f, 12.0f, "12.00 dB" },
        { "Output", 0.5f, 0.0f, "0 dB" },
    };

    host::HostDriver driver (hostedFactory());
    auto& instance = driver.instantiate();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (c.normalised));
        auto* parameter = findByName (instance, c.name);
        ASSERT_NE (parameter, nullptr) << "the host lists no parameter " << c.name;

        // The change is sent inside a begin/end gesture, as a host's automation would send it.
        automate (*parameter, c.normalised);

        // Checks the normalised value round trip before the text, so a wrong text can be told
        // apart from a value the format lost.
        EXPECT_NEAR (parameter->getValue(), c.normalised, 1.0e-6f) << "normalised value read back";
        // Every case name appears in ownParameters, so findOwnParameter does not return null here.
        expectShown (*findOwnParameter (c.name), parameter->getCurrentValueAsText(), c.plain, c.text);
    }
}

SPINDREL_INSTANTIATE_FOR_EVERY_FORMAT (HostedParameters);
} // namespace hosted
