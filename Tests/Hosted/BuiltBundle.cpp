#include "BuiltBundle.h"

#include <cstdlib>
#include <stdexcept>

namespace hosted
{
namespace
{
    // LV2 hosts search ~/.lv2 before anything they are pointed at, and the
    // installed copy there may be older than the build. An empty home keeps
    // the freshly built bundle the only Spindrel the host can find.
    void hideInstalledLv2Bundles()
    {
        static const juce::TemporaryFile emptyHome;
        emptyHome.getFile().createDirectory();
        setenv ("HOME", emptyHome.getFile().getFullPathName().toRawUTF8(), 1);
    }

    // The build's bundle, unless the environment names another: the package
    // test points SPINDREL_VST3_BUNDLE and SPINDREL_LV2_BUNDLE at the installed ones.
    juce::String bundlePath (const char* variable, const char* built)
    {
        const auto* given = std::getenv (variable);
        return given != nullptr && *given != 0 ? juce::String::fromUTF8 (given) : juce::String (built);
    }
} // namespace

BuiltBundle::BuiltBundle (const juce::String& formatName)
{
    if (formatName == "VST3")
    {
        format = std::make_unique<juce::VST3PluginFormat>();
        searchedLocation = bundlePath ("SPINDREL_VST3_BUNDLE", SPINDREL_VST3_BUNDLE);
        format->findAllTypesForFile (types, searchedLocation);
    }
    else if (formatName == "LV2")
    {
        hideInstalledLv2Bundles();
        format = std::make_unique<juce::LV2PluginFormat>();
        // LV2 hosts search folders of bundles, not a bundle itself.
        const juce::File lv2Bundle (bundlePath ("SPINDREL_LV2_BUNDLE", SPINDREL_LV2_BUNDLE));
        searchedLocation = lv2Bundle.getParentDirectory().getFullPathName();

        for (const auto& uri : format->searchPathsForPlugins (juce::FileSearchPath (searchedLocation), true, false))
            format->findAllTypesForFile (types, uri);
    }
    else
    {
        throw std::invalid_argument ("no such plug-in format: " + formatName.toStdString());
    }
}

BuiltBundle::~BuiltBundle() = default;

const juce::PluginDescription& BuiltBundle::description() const
{
    for (auto* type : types)
        if (type->name == "Spindrel")
            return *type;

    throw std::runtime_error ("no plug-in named Spindrel in " + searchedLocation.toStdString());
}

std::unique_ptr<juce::AudioPluginInstance> BuiltBundle::createInstance (double sampleRate, int blockSize) const
{
    juce::String error;
    auto instance = format->createInstanceFromDescription (description(), sampleRate, blockSize, error);

    if (instance == nullptr)
        throw std::runtime_error ("cannot load " + searchedLocation.toStdString() + ": " + error.toStdString());

    return instance;
}
} // namespace hosted
