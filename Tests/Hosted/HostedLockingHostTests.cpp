// The built VST3 in a host that locks the way Ardour 7.3 does when it loads a
// preset: one lock held across the component's setState and the controller's
// setComponentState (VST3Plugin::load_preset, VST3PI::load_state), and taken
// again in the host's restartComponent (VST3PI::restartComponent, for
// kParamValuesChanged). JUCE 7.0.5's wrapper reported the new values from
// inside setComponentState, so Ardour 7.3 waited on its own lock for good;
// ours reports them once the call has returned, from the plug-in's message
// thread (cmake/patches/juce-vst3-deferred-report.patch).
//
// The host here talks to the bundle through the raw VST3 interfaces, as
// Ardour does, not through JUCE's hosting: it loads the module, makes the
// component and the controller, connects them, and sets each factory preset's
// component state. Its lock is a std::timed_mutex: a report on the thread
// that holds it (where Ardour's lock never comes free) fails the test at
// once, and a report on another thread waits for the lock at most a while,
// so a broken build fails here instead of hanging. The values must be in the
// controller as setComponentState returns (which says kResultOk, so that
// Ardour reads them there), and the report must come afterwards, by itself,
// with the host reading the preset's values back under its lock.

#include "BuiltBundle.h"
#include "FactoryPresets.h"
#include "OwnParameters.h"
#include "PluginProcessor.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

// Test names and failures name a preset, not its bytes.
namespace FactoryPresets
{
void PrintTo (const Preset& preset, std::ostream* os);
} // namespace FactoryPresets

namespace hosted
{
namespace
{
using namespace Steinberg;
using namespace std::chrono_literals;

// How long the host waits for its own lock in restartComponent, and for the
// report to come at all. Generous: the machine may be busy with builds.
constexpr auto lockWait = 10s;
constexpr auto reportWait = 10s;

juce::String fromString128 (const Vst::String128 text)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

// The bundle's module, loaded as a Linux VST3 host loads it: the library in
// Contents/<arch>-linux, ModuleEntry, then the factory.
class RawModule
{
public:
    explicit RawModule (const juce::File& bundle)
    {
        const auto libraries = bundle.getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.so");
        if (libraries.isEmpty())
            return;

        handle = dlopen (libraries.getFirst().getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;

        using Entry = bool (*) (void*);
        using GetFactory = IPluginFactory* (PLUGIN_API*) ();
        auto entry = reinterpret_cast<Entry> (dlsym (handle, "ModuleEntry"));
        auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));
        if (entry == nullptr || getFactory == nullptr || ! entry (handle))
            return;

        entered = true;
        factory = getFactory();
    }

    ~RawModule()
    {
        if (factory != nullptr)
            factory->release();

        if (entered)
            if (auto exit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit")))
                exit();

        if (handle != nullptr)
            dlclose (handle);
    }

    IPluginFactory* getFactory() const { return factory; }

    // The class ID of the factory's audio effect (the component).
    bool findComponentClass (TUID result) const
    {
        for (int32 i = 0; factory != nullptr && i < factory->countClasses(); ++i)
        {
            PClassInfo info;
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            {
                std::memcpy (result, info.cid, sizeof (TUID));
                return true;
            }
        }
        return false;
    }

private:
    void* handle = nullptr;
    bool entered = false;
    IPluginFactory* factory = nullptr;
};

// The host objects live on the test's stack and outlive the plug-in's
// references to them, so their reference counts only count.
class HostApplication : public Vst::IHostApplication
{
public:
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char16_t text[] = u"Spindrel locking test host";
        std::memcpy (name, text, sizeof (text));
        return kResultOk;
    }

    // Component and controller talk to each other directly here; no messages.
    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kResultFalse;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, Vst::IHostApplication::iid))
        {
            addRef();
            *obj = static_cast<Vst::IHostApplication*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return ++references; }
    uint32 PLUGIN_API release() override { return --references; }

private:
    std::atomic<uint32> references { 1 };
};

// Ardour 7.3's locking, in a host of our own: the lock its load_preset holds
// across setting the state, and a restartComponent that takes it to read
// every value back (VST3PI::update_shadow_data).
class LockingHost : public Vst::IComponentHandler
{
public:
    std::timed_mutex lock;
    Vst::IEditController* controller = nullptr;

    // Who holds the lock.
    std::atomic<std::thread::id> holder {};

    struct Report
    {
        bool onTheLockingThread = false; // where Ardour 7.3 hangs for good
        bool lockTimedOut = false;
        std::map<juce::String, double> valuesRead; // by title, as the host read them holding its lock
    };

    std::vector<Report> valueReports() const
    {
        const std::lock_guard<std::mutex> guard (reportsLock);
        return reports;
    }

    bool waitForValueReports (size_t count, std::chrono::seconds timeout)
    {
        std::unique_lock<std::mutex> guard (reportsLock);
        return reportsArrived.wait_for (guard, timeout, [&] { return reports.size() >= count; });
    }

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        if ((flags & Vst::kParamValuesChanged) == 0)
            return kResultOk;

        Report report;

        if (holder.load() == std::this_thread::get_id())
        {
            // Ardour 7.3 takes its non-recursive lock here, on the thread that
            // already holds it, and never comes back.
            report.onTheLockingThread = true;
        }
        else if (! lock.try_lock_for (lockWait))
        {
            report.lockTimedOut = true;
        }
        else
        {
            for (int32 i = 0; i < controller->getParameterCount(); ++i)
            {
                Vst::ParameterInfo info;
                if (controller->getParameterInfo (i, info) == kResultOk)
                    report.valuesRead[fromString128 (info.title)] = controller->getParamNormalized (info.id);
            }
            lock.unlock();
        }

        const auto result = report.onTheLockingThread || report.lockTimedOut ? kResultFalse : kResultOk;
        {
            const std::lock_guard<std::mutex> guard (reportsLock);
            reports.push_back (std::move (report));
        }
        reportsArrived.notify_all();
        return result;
    }

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler::iid))
        {
            addRef();
            *obj = static_cast<Vst::IComponentHandler*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return ++references; }
    uint32 PLUGIN_API release() override { return --references; }

private:
    mutable std::mutex reportsLock;
    std::condition_variable reportsArrived;
    std::vector<Report> reports;
    std::atomic<uint32> references { 1 };
};

juce::File presetFile (const FactoryPresets::Preset& preset)
{
    return juce::File (SPINDREL_VST3_PRESETS_DIR).getChildFile (juce::String (preset.name) + ".vstpreset");
}

// The component state chunk of a .vstpreset, read as Ardour reads it.
bool componentChunk (const juce::MemoryBlock& file, juce::MemoryBlock& chunk)
{
    Steinberg::MemoryStream stream (const_cast<void*> (file.getData()), (TSize) file.getSize());
    Vst::PresetFile preset (&stream);
    if (! preset.readChunkList())
        return false;
    const auto* entry = preset.getEntry (Vst::kComponentState);
    if (entry == nullptr || entry->offset < 0 || entry->size < 0 || entry->offset + entry->size > (TSize) file.getSize())
        return false;
    chunk = juce::MemoryBlock (static_cast<const char*> (file.getData()) + entry->offset, (size_t) entry->size);
    return true;
}

// The normalised value each of our parameters (by the title hosts show) must have.
std::map<juce::String, double> expectedValues (const FactoryPresets::Preset& preset)
{
    TarnlowSpindrelAudioProcessor reference;
    std::map<juce::String, double> values;
    for (auto* p : reference.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            values[ranged->getName (1024)] = ranged->convertTo0to1 (FactoryPresets::plainValue (preset, ranged->getParameterID()));
    return values;
}

std::map<juce::String, double> ownValuesOf (const std::map<juce::String, double>& all)
{
    std::map<juce::String, double> own;
    for (const auto& [title, value] : all)
        if (findOwnParameter (title) != nullptr)
            own[title] = value;
    return own;
}

class LockingHostPreset : public ::testing::TestWithParam<FactoryPresets::Preset> {};

TEST_P (LockingHostPreset, ReturnsAndTheHostLearnsTheValuesAfterwards)
{
    const auto& preset = GetParam();
    juce::MemoryBlock file, chunk;
    ASSERT_TRUE (presetFile (preset).loadFileAsData (file)) << "no preset file " << presetFile (preset).getFullPathName();
    ASSERT_TRUE (componentChunk (file, chunk)) << presetFile (preset).getFileName() << " has no component state";

    const juce::File bundlePath (BuiltBundle ("VST3").location());
    RawModule module (bundlePath);
    ASSERT_NE (module.getFactory(), nullptr) << "cannot load " << bundlePath.getFullPathName() << " as a VST3 module";

    HostApplication application;
    if (FUnknownPtr<IPluginFactory3> factory3 (module.getFactory()); factory3 != nullptr)
        factory3->setHostContext (&application);

    TUID componentClass;
    ASSERT_TRUE (module.findComponentClass (componentClass));
    Vst::IComponent* component = nullptr;
    ASSERT_EQ (module.getFactory()->createInstance (componentClass, Vst::IComponent::iid, (void**) &component), kResultOk);
    ASSERT_EQ (component->initialize (&application), kResultOk);

    TUID controllerClass;
    ASSERT_EQ (component->getControllerClassId (controllerClass), kResultOk);
    Vst::IEditController* controller = nullptr;
    ASSERT_EQ (module.getFactory()->createInstance (controllerClass, Vst::IEditController::iid, (void**) &controller), kResultOk);
    ASSERT_EQ (controller->initialize (&application), kResultOk);

    FUnknownPtr<Vst::IConnectionPoint> componentPoint (component), controllerPoint (controller);
    ASSERT_TRUE (componentPoint != nullptr && controllerPoint != nullptr);
    componentPoint->connect (controllerPoint);
    controllerPoint->connect (componentPoint);

    LockingHost host;
    host.controller = controller;
    ASSERT_EQ (controller->setComponentHandler (&host), kResultOk);

    // Running, as a track's plug-in is when a producer picks a preset.
    FUnknownPtr<Vst::IAudioProcessor> processor (component);
    ASSERT_TRUE (processor != nullptr);
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 512, 48000.0 };
    ASSERT_EQ (processor->setupProcessing (setup), kResultOk);
    ASSERT_EQ (component->setActive (true), kResultOk);

    // Whatever the plug-in reported while being set up is not what is tested.
    std::this_thread::sleep_for (200ms);
    const auto reportsBefore = host.valueReports().size();

    // Ardour's load_preset: the lock held across both calls.
    std::map<juce::String, double> valuesOnReturn;
    {
        std::unique_lock<std::timed_mutex> held (host.lock);
        host.holder = std::this_thread::get_id();

        Steinberg::MemoryStream state (chunk.getData(), (TSize) chunk.getSize());
        EXPECT_EQ (component->setState (&state), kResultTrue) << "the component refused " << preset.name;

        state.seek (0, IBStream::kIBSeekSet, nullptr);
        const auto result = controller->setComponentState (&state);
        // It says it took the state, so that a host such as Ardour reads the
        // values at once instead of waiting for the report.
        EXPECT_EQ (result, kResultOk) << "setComponentState's result";

        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info;
            if (controller->getParameterInfo (i, info) == kResultOk)
                valuesOnReturn[fromString128 (info.title)] = controller->getParamNormalized (info.id);
        }

        host.holder = std::thread::id();
    }

    const auto expected = expectedValues (preset);
    EXPECT_EQ (ownValuesOf (valuesOnReturn), expected) << "the controller's values as setComponentState returned";

    // The report comes afterwards, once the plug-in's message thread runs.
    EXPECT_TRUE (host.waitForValueReports (reportsBefore + 1, reportWait))
        << "no restartComponent (kParamValuesChanged) within " << reportWait.count() << " s of setComponentState";

    const auto reports = host.valueReports();
    for (size_t i = reportsBefore; i < reports.size(); ++i)
    {
        const auto& report = reports[i];
        EXPECT_FALSE (report.onTheLockingThread)
            << "restartComponent came on the thread that holds the host's lock: Ardour 7.3 hangs there for good";
        EXPECT_FALSE (report.lockTimedOut) << "restartComponent waited " << lockWait.count() << " s for the host's lock";
        if (! report.onTheLockingThread && ! report.lockTimedOut)
            EXPECT_EQ (ownValuesOf (report.valuesRead), expected) << "the values the host read back in its restartComponent";
    }

    // The component plays the preset: its own state is the preset's block
    // (JUCE's wrapper appends its record of the host's bypass).
    Steinberg::MemoryStream saved;
    ASSERT_EQ (component->getState (&saved), kResultOk);
    TSize savedSize = 0;
    saved.seek (0, IBStream::kIBSeekEnd, &savedSize);
    EXPECT_TRUE ((size_t) savedSize > chunk.getSize() && std::memcmp (saved.getData(), chunk.getData(), chunk.getSize()) == 0)
        << "the component's state does not begin with " << preset.name << "'s settings block";

    component->setActive (false);
    componentPoint->disconnect (controllerPoint);
    controllerPoint->disconnect (componentPoint);
    controller->setComponentHandler (nullptr);
    controller->terminate();
    component->terminate();
    controller->release();
    component->release();
}

INSTANTIATE_TEST_SUITE_P (Table, LockingHostPreset, ::testing::ValuesIn (FactoryPresets::all()),
                          [] (const auto& test) { return FactoryPresets::slug (test.param).replace ("-", "_").toStdString(); });
} // namespace
} // namespace hosted
