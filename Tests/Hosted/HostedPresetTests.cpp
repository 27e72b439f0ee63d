// The factory presets as VST3 hosts load them: each .vstpreset file the build
// wrote, given to the built VST3 through JUCE's VST3 hosting (the VST3 SDK's
// own preset-file reader), must leave exactly the table's values and the
// host's bypass as it was; the file must hold the settings block the plug-in
// itself saves; a damaged file must be refused without touching the plug-in.

#include "BuiltBundle.h"
#include "FactoryPresets.h"
#include "OwnParameters.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>

// Test names and failures name a preset, not its bytes.
namespace FactoryPresets
{
void PrintTo (const Preset& preset, std::ostream* os) { *os << preset.name; }
} // namespace FactoryPresets

namespace hosted
{
namespace
{
juce::File presetFile (const FactoryPresets::Preset& preset)
{
    return juce::File (SPINDREL_VST3_PRESETS_DIR).getChildFile (juce::String (preset.name) + ".vstpreset");
}

// The normalised value each parameter (by the name hosts show) must have.
std::map<juce::String, float> expectedValues (const FactoryPresets::Preset& preset)
{
    TarnlowSpindrelAudioProcessor reference;
    std::map<juce::String, float> values;
    for (auto* p : reference.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            values[ranged->getName (1024)] = ranged->convertTo0to1 (FactoryPresets::plainValue (preset, ranged->getParameterID()));
    return values;
}

std::map<juce::String, float> valuesOf (juce::AudioProcessor& instance)
{
    std::map<juce::String, float> values;
    for (const auto& own : ownParameters)
        if (auto* p = findByName (instance, own.name))
            values[own.name] = p->getValue();
    return values;
}

// A .vstpreset's chunks by their four-letter IDs: a 48-byte header ("VST3",
// version, the class ID as 32 characters, the chunk list's offset), then the
// chunk list ("List", a count, and per chunk its ID, offset and size).
struct PresetChunks
{
    juce::String classId;
    std::map<juce::String, juce::MemoryBlock> chunks;
};

bool readChunks (const juce::MemoryBlock& file, PresetChunks& result)
{
    juce::MemoryInputStream in (file, false);
    char magic[5] {};
    if (in.read (magic, 4) != 4 || juce::String (magic) != "VST3")
        return false;
    in.readInt();
    char classId[33] {};
    in.read (classId, 32);
    result.classId = classId;
    const auto listAt = in.readInt64();
    if (listAt < 48 || listAt + 8 > (juce::int64) file.getSize() || ! in.setPosition (listAt))
        return false;
    char listMagic[5] {};
    in.read (listMagic, 4);
    const auto count = in.readInt();
    if (juce::String (listMagic) != "List" || count < 1 || count > 16)
        return false;

    for (int i = 0; i < count; ++i)
    {
        char id[5] {};
        in.read (id, 4);
        const auto offset = in.readInt64();
        const auto size = in.readInt64();
        if (offset < 0 || size < 0 || offset + size > (juce::int64) file.getSize())
            return false;
        result.chunks[id] = juce::MemoryBlock (static_cast<const char*> (file.getData()) + offset, (size_t) size);
    }
    return true;
}

// What the plug-in's component saves now, through JUCE's hosting XML.
juce::MemoryBlock componentState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    juce::MemoryBlock component;
    if (xml != nullptr)
        if (auto* element = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (element->getAllSubText());
    return component;
}

// What a host's message loop does for a while: JUCE's hosting takes the
// plug-in's report that its values changed (restartComponent) on its message
// thread. Spindrel's controller sends that report once setComponentState has
// returned, from the plug-in's message thread, not from inside the call
// (cmake/patches/juce-vst3-deferred-report.patch); the host reads the new
// values when its loop next runs. Runs until `done` says so, for at most
// `milliseconds`.
void runHostMessagesUntil (std::function<bool()> done, int milliseconds = 5000)
{
    for (int waited = 0; waited < milliseconds && ! done(); waited += 10)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

// Long enough for the report to have come and been taken, where nothing is
// to change.
constexpr int settleMilliseconds = 300;

// A .vstpreset handed to the plug-in the way JUCE's VST3 hosting loads one
// (VST3PluginFormat::setStateFromVSTPresetFile, now reached through the
// instance's VST3 extensions): the VST3 SDK's preset-file reader.
bool loadPresetFile (juce::AudioPluginInstance& instance, const juce::MemoryBlock& file)
{
    struct Loader : juce::ExtensionsVisitor
    {
        explicit Loader (const juce::MemoryBlock& f) : bytes (f) {}
        void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (bytes); }
        const juce::MemoryBlock& bytes;
        bool loaded = false;
    } loader (file);
    instance.getExtensions (loader);
    return loader.loaded;
}

class Vst3FactoryPreset : public ::testing::TestWithParam<FactoryPresets::Preset> {};

TEST_P (Vst3FactoryPreset, LoadsToExactlyTheTablesValues)
{
    const auto& preset = GetParam();
    juce::MemoryBlock file;
    ASSERT_TRUE (presetFile (preset).loadFileAsData (file)) << "no preset file " << presetFile (preset).getFullPathName();

    BuiltBundle bundle ("VST3");
    auto instance = bundle.createInstance();
    ASSERT_TRUE (loadPresetFile (*instance, file))
        << "the VST3 SDK's reader refused " << presetFile (preset).getFileName();

    const auto expected = expectedValues (preset);
    runHostMessagesUntil ([&] { return valuesOf (*instance) == expected; });
    const auto loaded = valuesOf (*instance);
    ASSERT_EQ (loaded.size(), expected.size()) << "the host lists a different set of parameters";
    for (const auto& [name, value] : expected)
        EXPECT_EQ (loaded.at (name), value) << name << " after loading " << preset.name << " (normalised; exact)";
}

// The file holds the settings block the plug-in saves for these values, as
// its own component state begins; JUCE's wrapper appends a record of the
// host's bypass to that state, which a preset must not carry.
TEST_P (Vst3FactoryPreset, HoldsThePluginsOwnSettingsAndNoBypass)
{
    const auto& preset = GetParam();
    juce::MemoryBlock file;
    ASSERT_TRUE (presetFile (preset).loadFileAsData (file));

    PresetChunks parsed;
    ASSERT_TRUE (readChunks (file, parsed)) << "not a well-formed .vstpreset";
    ASSERT_EQ (parsed.chunks.count ("Comp"), 1u) << "no component state chunk";
    const auto& chunk = parsed.chunks["Comp"];

    TarnlowSpindrelAudioProcessor reference;
    ASSERT_TRUE (FactoryPresets::apply (preset, reference));
    juce::MemoryBlock settings;
    reference.getStateInformation (settings);
    EXPECT_TRUE (chunk == settings) << "the file holds other bytes than the plug-in's settings block for the preset";

    BuiltBundle bundle ("VST3");
    auto instance = bundle.createInstance();
    ASSERT_TRUE (loadPresetFile (*instance, file));
    const auto saved = componentState (*instance);
    EXPECT_TRUE (saved.getSize() > chunk.getSize() && std::memcmp (saved.getData(), chunk.getData(), chunk.getSize()) == 0)
        << "the loaded plug-in's own state does not begin with the preset's settings block";
}

// A producer who loads a preset while the track's plug-in is bypassed keeps
// it bypassed.
TEST_P (Vst3FactoryPreset, LoadingLeavesTheHostsBypassAlone)
{
    const auto& preset = GetParam();
    juce::MemoryBlock file;
    ASSERT_TRUE (presetFile (preset).loadFileAsData (file));

    BuiltBundle bundle ("VST3");
    auto instance = bundle.createInstance();
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr) << "the host sees no bypass";
    instance->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    const auto play = [&] { block.clear(); instance->processBlock (block, midi); };

    bypass->setValueNotifyingHost (1.0f);
    play();
    ASSERT_TRUE (loadPresetFile (*instance, file));
    runHostMessagesUntil ([] { return false; }, settleMilliseconds); // the plug-in's report, and what follows it
    play();
    EXPECT_EQ (bypass->getValue(), 1.0f) << "loading " << preset.name << " switched the host's bypass off";
    instance->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Table, Vst3FactoryPreset, ::testing::ValuesIn (FactoryPresets::all()),
                          [] (const auto& test) { return FactoryPresets::slug (test.param).replace ("-", "_").toStdString(); });

TEST (Vst3FactoryPresets, OneFilePerPresetAndNoOthers)
{
    const auto files = juce::File (SPINDREL_VST3_PRESETS_DIR).findChildFiles (juce::File::findFiles, false, "*");
    EXPECT_EQ ((size_t) files.size(), FactoryPresets::all().size()) << "files in " << SPINDREL_VST3_PRESETS_DIR;
    for (const auto& preset : FactoryPresets::all())
        EXPECT_TRUE (presetFile (preset).existsAsFile()) << preset.name;
}

// Damage as a bad download or a hand edit leaves a file: each must be refused
// (or, where the file's frame is sound and only our settings inside it are
// not, ignored) with the plug-in's values untouched and its audio running.
TEST (Vst3FactoryPresets, ADamagedFileIsRefusedWithoutHarm)
{
    juce::MemoryBlock good;
    const auto& preset = FactoryPresets::all().front();
    ASSERT_TRUE (presetFile (preset).loadFileAsData (good));
    PresetChunks parsed;
    ASSERT_TRUE (readChunks (good, parsed));

    const auto bytes = [&] (std::function<void (juce::MemoryBlock&)> damage) { auto copy = good; damage (copy); return copy; };
    const auto listAt = [&] { juce::int64 at; std::memcpy (&at, static_cast<const char*> (good.getData()) + 40, 8); return (size_t) juce::ByteOrder::swapIfBigEndian ((juce::uint64) at); }();
    const auto compAt = [&] { return (size_t) (std::search (static_cast<const char*> (good.getData()), static_cast<const char*> (good.getData()) + good.getSize(),
                                                            static_cast<const char*> (parsed.chunks["Comp"].getData()), static_cast<const char*> (parsed.chunks["Comp"].getData()) + parsed.chunks["Comp"].getSize())
                                               - static_cast<const char*> (good.getData())); }();

    struct Damage { const char* what; juce::MemoryBlock file; bool frameSound; };
    const Damage damages[] = {
        { "empty", {}, false },
        { "cut inside the header", bytes ([] (auto& b) { b.setSize (20); }), false },
        { "cut before the chunk list", bytes ([&] (auto& b) { b.setSize (listAt); }), false },
        { "not VST3 at the start", bytes ([] (auto& b) { b[0] = 'X'; }), false },
        { "another plug-in's class ID", bytes ([] (auto& b) { b[8] = b[8] == 'A' ? 'B' : 'A'; }), false },
        { "chunk list offset past the end", bytes ([] (auto& b) { const auto huge = juce::ByteOrder::swapIfBigEndian ((juce::uint64) 1 << 40); std::memcpy (static_cast<char*> (b.getData()) + 40, &huge, 8); }), false },
        { "chunk list mangled", bytes ([&] (auto& b) { b[listAt] = 'X'; }), false },
        { "settings inside overwritten with noise", bytes ([&] (auto& b) { for (size_t i = 0; i < parsed.chunks["Comp"].getSize(); ++i) b[compAt + i] = (char) (37 * i + 11); }), true },
    };

    BuiltBundle bundle ("VST3");
    for (const auto& damage : damages)
    {
        SCOPED_TRACE (damage.what);
        auto instance = bundle.createInstance();
        instance->prepareToPlay (48000.0, 512);
        const auto before = valuesOf (*instance);

        const bool loaded = loadPresetFile (*instance, damage.file);
        if (! damage.frameSound)
            EXPECT_FALSE (loaded) << "a damaged file was taken as a preset";
        runHostMessagesUntil ([&] { return valuesOf (*instance) != before; }, settleMilliseconds);
        EXPECT_EQ (valuesOf (*instance), before) << "the damaged file changed the plug-in's values";

        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        juce::MidiBuffer midi;
        instance->processBlock (block, midi);
        EXPECT_TRUE (std::isfinite (block.getMagnitude (0, 512))) << "the plug-in's audio after the damaged file";
        instance->releaseResources();
    }
}
} // namespace
} // namespace hosted
