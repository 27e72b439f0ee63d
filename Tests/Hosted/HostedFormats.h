#pragma once

#include "BuiltBundle.h"
#include "HostDriver.h"

#include <gtest/gtest.h>

#include <ostream>

namespace hosted
{
// A bundle format under test, with what the format itself can carry. Where a
// format cannot carry something, the tests check what it carries instead.
struct Format
{
    const char* name;

    // LV2 bundles declare one fixed set of ports, written from the default
    // (stereo) layout, so an LV2 host cannot switch the plug-in to mono.
    bool carriesMono;

    // LV2 has no call that asks the plug-in for a value's text: hosts show
    // the plain number, or a scale point's label for choices and switches.
    bool carriesValueTexts;

    // LV2 parameters are an unordered set of properties; each host picks an
    // order (JUCE's sorts them by IRI, after the control ports).
    bool carriesParameterOrder;

    // LV2 hosts may send the transport's position only when it changes; a
    // VST3 host hands over a process context with every block.
    bool positionsOnlyOnChanges;

    // The LV2 build offers each parameter twice: as a property, and as a
    // control port for hosts that know only those (ecasound, lv2apply,
    // Audacity). A host that reads both, as JUCE's does, lists it twice.
    int listingsPerParameter;
};

inline const Format formats[] = {
    { "VST3", true, true, true, false, 1 },
    { "LV2", false, false, false, true, 2 },
};

inline std::ostream& operator<< (std::ostream& os, const Format& f) { return os << f.name; }

inline std::string formatName (const ::testing::TestParamInfo<Format>& info) { return info.param.name; }

// One plug-in format's built bundle, loaded fresh for each test.
class HostedPlugin : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        bundle = std::make_unique<BuiltBundle> (GetParam().name);
        ASSERT_NO_THROW ((void) bundle->description()) << "the host found no Spindrel in " << bundle->location();
    }

    // A driver that walks a hosted instance through a host's calls.
    host::HostDriver::Factory hostedFactory() const
    {
        return [b = bundle.get()] { return std::unique_ptr<juce::AudioProcessor> (b->createInstance()); };
    }

    std::unique_ptr<BuiltBundle> bundle;
};

#define SPINDREL_INSTANTIATE_FOR_EVERY_FORMAT(suite) \
    INSTANTIATE_TEST_SUITE_P (Bundles, suite, ::testing::ValuesIn (hosted::formats), hosted::formatName)
} // namespace hosted
