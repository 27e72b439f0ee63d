#pragma once

// A small LV2 host of our own on lilv, the library most Linux LV2 hosts load
// plug-ins with: it finds the built bundle, instantiates the plug-in with the
// features a host gives (URID map, options, bounded block length), connects
// every port, and runs blocks with atom events on the control input, as a
// host's engine does. Nothing of JUCE is involved on this side.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace lv2host
{
// One key of a time:Position object with the atom type the host writes it as.
struct Long { int64_t value; };
struct Int { int32_t value; };
struct Float { float value; };
struct Double { double value; };
using AtomValue = std::variant<Long, Int, Float, Double>;

// A time:Position object, as the key names after "time:" (bar, barBeat, ...).
struct PositionObject
{
    int64_t frameOffset = 0; // within the block, as the event's time stamp
    std::vector<std::pair<std::string, AtomValue>> keys;
};

class Lv2Instance
{
public:
    // Loads the plug-in with the given URI from that bundle folder (and
    // nowhere else), at this sample rate and largest block size.
    Lv2Instance (const std::string& bundle, const std::string& uri, double sampleRate, int maxBlockSize);
    ~Lv2Instance();

    int numAudioInputs() const { return (int) audioInputs.size(); }
    int numAudioOutputs() const { return (int) audioOutputs.size(); }

    // One run() of numSamples: inputs are the channels' samples, outputs
    // receive the plug-in's. The objects go onto the control input in order.
    void run (const std::vector<const float*>& inputs, const std::vector<float*>& outputs, int numSamples,
              const std::vector<PositionObject>& objects);

    // The presets the bundle offers for the plug-in, by URI, with their labels.
    std::vector<std::pair<std::string, std::string>> presets() const;

    // Loads the preset as lilv reads it from the bundle and restores it into
    // the running plug-in, as a host's preset menu does. False if lilv could
    // not read it.
    bool applyPreset (const std::string& presetUri);

    // The value the plug-in saves under this state key, as a host saving a
    // project asks for it ("" when it saves none, or not as a string).
    std::string savedString (const std::string& key);

private:
    LV2_URID map (const char* uri);
    void writeObjects (const std::vector<PositionObject>& objects);

    struct WorldFree { void operator() (LilvWorld* w) const { lilv_world_free (w); } };
    std::unique_ptr<LilvWorld, WorldFree> world;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;

    std::map<std::string, LV2_URID> urids;
    std::vector<std::string> uris;
    LV2_URID_Map mapFeatureData {};
    LV2_URID_Unmap unmapFeatureData {};
    int32_t maxBlock = 0, minBlock = 0, sequenceSize = 0;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureData;
    std::vector<const LV2_Feature*> features;

    std::vector<uint32_t> audioInputs, audioOutputs;
    uint32_t controlIn = 0, controlOut = 0;
    std::vector<float> controlValues; // one per port; the unused entries stay 0
    std::vector<uint64_t> controlInBuffer, controlOutBuffer; // 8-byte aligned, as atoms need
};
} // namespace lv2host
