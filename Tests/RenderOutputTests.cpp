// spindrel-render's audio: the binary, run as a process on real files, must
// give exactly what our host layer gives for the same input and settings.

#include "DemoLoop.h"
#include "RenderToolFixture.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
// Settings typed as text for the tool, and the same settings as plain values
// for the in-process reference.
const juce::StringArray typedSettings { "--set", "speed=1/8 D",  "--set", "refresh=1 BAR", "--set", "shape=30",
                                        "--set", "slice=-40 %",  "--set", "input=4.5dB",   "--set", "mix=80",
                                        "--set", "output=-2 dB" };
const std::vector<std::pair<juce::String, float>> plainSettings {
    { "speed", 11.0f }, { "refresh", 18.0f }, { "shape", 30.0f }, { "slice", -40.0f },
    { "input", 4.5f },  { "mix", 80.0f },     { "output", -2.0f },
};

ReadAudio renderedFile (const juce::File& f)
{
    ReadAudio result;
    EXPECT_TRUE (readWav (f, result)) << "the tool wrote no readable WAV at " << f.getFullPathName();
    return result;
}
} // namespace

class RenderOutput : public RenderToolFixture {};

// Property: the output file (32-bit float) equals the host layer's render
// sample for sample, with no tolerance, in mono and stereo, at two block
// sizes (one that does not divide the length), at the input's own rate.
TEST_F (RenderOutput, EqualsTheHostLayerSampleForSample)
{
    struct Case { int channels; double sampleRate; int blockSize; double bpm; };
    const Case cases[] = {
        { 1, 44100.0, 512, 120.0 },
        { 1, 44100.0, 100, 120.0 },
        { 2, 48000.0, 512, 97.5 },
        { 2, 48000.0, 1000, 97.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " channel(s), block " + juce::String (c.blockSize));

        const auto input = makeTestSignal (c.channels, (int) (c.sampleRate * 5.3), c.sampleRate);
        writeFloatWav (file ("in.wav"), input, c.sampleRate);

        auto arguments = typedSettings;
        arguments.addArray ({ "in.wav", "-o", "out.wav", "--bits", "32f", "--block", juce::String (c.blockSize),
                              "--bpm", juce::String (c.bpm) });
        const auto run = runTool (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.standardError;

        const auto output = renderedFile (file ("out.wav"));
        EXPECT_TRUE (output.usesFloatingPointData);
        EXPECT_EQ (output.sampleRate, c.sampleRate);
        ASSERT_EQ (output.audio.getNumChannels(), c.channels);
        ASSERT_EQ (output.audio.getNumSamples(), input.getNumSamples());

        InProcessRender reference;
        reference.plainValues = plainSettings;
        reference.blockSize = c.blockSize;
        reference.bpmForBlock = [bpm = c.bpm] (juce::int64) { return bpm; };
        const auto expected = reference.render (input, c.sampleRate);

        EXPECT_EQ (firstDifference (output.audio, expected), -1) << "first sample that differs from the host layer";
        EXPECT_GT (firstDifference (output.audio, input), -1) << "the effect did nothing";
    }
}

// Property: AIFF, FLAC and Ogg Vorbis inputs are read at their own rate and
// channel count, and rendered exactly as the host layer renders the audio
// that JUCE decodes from the same file (sample-exact, 32-bit float output).
TEST_F (RenderOutput, ReadsAiffFlacAndOggAtTheirOwnRate)
{
    struct Case { const char* name; std::function<juce::AudioFormat*()> makeFormat; int channels; double rate; int bits; };
    const Case cases[] = {
        { "in.aiff", [] { return new juce::AiffAudioFormat(); }, 2, 44100.0, 24 },
        { "in.flac", [] { return new juce::FlacAudioFormat(); }, 1, 96000.0, 24 },
        { "in.ogg", [] { return new juce::OggVorbisAudioFormat(); }, 2, 32000.0, 16 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const std::unique_ptr<juce::AudioFormat> format (c.makeFormat());
        const auto source = makeTestSignal (c.channels, (int) (c.rate * 1.5), c.rate);
        {
            auto stream = file (c.name).createOutputStream();
            ASSERT_NE (stream, nullptr);
            std::unique_ptr<juce::AudioFormatWriter> writer (
                format->createWriterFor (stream.get(), c.rate, (unsigned int) c.channels, c.bits, {}, 0));
            ASSERT_NE (writer, nullptr);
            stream.release();
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (source, 0, source.getNumSamples()));
        }

        const auto run = runTool ({ c.name, "-o", "out.wav", "--bits", "32f" });
        ASSERT_EQ (run.exitCode, 0) << run.standardError;

        juce::AudioBuffer<float> decoded;
        double decodedRate = 0.0;
        juce::String error;
        ASSERT_TRUE (host::readAudioFile (file (c.name), decoded, decodedRate, error)) << error;

        const auto output = renderedFile (file ("out.wav"));
        EXPECT_EQ (output.sampleRate, c.rate);
        ASSERT_EQ (output.audio.getNumChannels(), c.channels);
        EXPECT_EQ (firstDifference (output.audio, InProcessRender().render (decoded, decodedRate)), -1);
    }
}

// Property: a tempo step is reported from the first block that starts at or
// after its time, and the engine picks a new tempo up only when a cycle starts.
// At 120 BPM and 48 kHz the default refresh ("1/2") cycle is 48000 samples; a
// step to 90 BPM at 0.998 s (sample 47904) reaches the second cycle when a
// block starts between the step and sample 48000 (block 64 starts at 47936),
// but only the third one with 512-sample blocks (next start 48128). A cycle
// at 90 BPM captures 8000 samples, so the first difference from a steady
// 120 BPM render must fall within the first 8000 samples of that cycle.
TEST_F (RenderOutput, TempoStepReachesTheCycleAfterTheBlockThatReportsIt)
{
    struct Case { int blockSize; juce::int64 changedCycleStart; };
    const Case cases[] = { { 64, 48000 }, { 512, 96000 } };

    const double rate = 48000.0;
    const auto input = makeTestSignal (2, 3 * 48000 + 1000, rate);
    writeFloatWav (file ("in.wav"), input, rate);

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("block " + juce::String (c.blockSize));
        const auto block = juce::String (c.blockSize);

        ASSERT_EQ (runTool ({ "in.wav", "-o", "steady.wav", "--bits", "32f", "--block", block }).exitCode, 0);
        const auto run = runTool ({ "in.wav", "-o", "stepped.wav", "--bits", "32f", "--block", block, "--tempo", "0.998:90" });
        ASSERT_EQ (run.exitCode, 0) << run.standardError;

        const auto difference = firstDifference (renderedFile (file ("steady.wav")).audio, renderedFile (file ("stepped.wav")).audio);
        EXPECT_GE (difference, c.changedCycleStart) << "the step changed a cycle that had already started";
        EXPECT_LT (difference, c.changedCycleStart + 8000) << "the step never reached the expected cycle";
    }
}

// Property: the tempo map's steps, written out of order, behave exactly as a
// play head that reports them block by block (sample-exact). At 100 BPM and
// 44.1 kHz the second cycle starts at sample 52920, which is also where the
// step at 1.2 s falls: the block holding that sample starts before it and so
// must not report 140 yet, and the second cycle still runs at 100 BPM.
TEST_F (RenderOutput, TempoMapMatchesAHostReportingTheSameSteps)
{
    const double rate = 44100.0;
    const auto input = makeTestSignal (1, (int) (rate * 6), rate);
    writeFloatWav (file ("in.wav"), input, rate);

    const auto run = runTool ({ "in.wav", "-o", "out.wav", "--bits", "32f", "--block", "256", "--bpm", "100",
                                "--tempo", "4.2:75.5, 1.2:140" });
    ASSERT_EQ (run.exitCode, 0) << run.standardError;
    EXPECT_TRUE (run.standardOutput.contains ("100 BPM, 140 from 1.2 s, 75.5 from 4.2 s")) << run.standardOutput;

    InProcessRender reference;
    reference.blockSize = 256;
    reference.bpmForBlock = [rate] (juce::int64 start)
    {
        const double seconds = (double) start / rate;
        return seconds >= 4.2 ? 75.5 : seconds >= 1.2 ? 140.0 : 100.0;
    };

    EXPECT_EQ (firstDifference (renderedFile (file ("out.wav")).audio, reference.render (input, rate)), -1);
}

// Property: a settings file saved by the plug-in loads into the tool, the
// tool's render uses it, and the tool saves it back byte for byte. A --set
// given with --state applies on top of the loaded settings.
TEST_F (RenderOutput, StateFileRoundTripsAndSetAppliesAfterIt)
{
    juce::MemoryBlock saved;
    {
        host::HostDriver driver;
        driver.instantiate();
        for (const auto& [id, plain] : plainSettings)
            driver.setParameter (id, driver.findParameter (id)->convertTo0to1 (plain));
        saved = driver.saveState();
    }
    ASSERT_TRUE (file ("settings.bin").replaceWithData (saved.getData(), saved.getSize()));

    const double rate = 48000.0;
    const auto input = makeTestSignal (2, 4 * 48000, rate);
    writeFloatWav (file ("in.wav"), input, rate);

    auto run = runTool ({ "in.wav", "-o", "out.wav", "--bits", "32f", "--state", "settings.bin", "--save-state", "again.bin" });
    ASSERT_EQ (run.exitCode, 0) << run.standardError;

    juce::MemoryBlock again;
    ASSERT_TRUE (file ("again.bin").loadFileAsData (again));
    EXPECT_TRUE (again == saved) << "saved settings differ from the loaded ones:\n"
                                 << juce::AudioProcessor::getXmlFromBinary (again.getData(), (int) again.getSize())->toString();

    InProcessRender reference;
    reference.state = &saved;
    EXPECT_EQ (firstDifference (renderedFile (file ("out.wav")).audio, reference.render (input, rate)), -1);

    run = runTool ({ "in.wav", "-o", "out2.wav", "--state", "settings.bin", "--set", "mix=35", "--save-state", "over.bin" });
    ASSERT_EQ (run.exitCode, 0) << run.standardError;

    juce::MemoryBlock over;
    ASSERT_TRUE (file ("over.bin").loadFileAsData (over));
    host::HostDriver check;
    check.instantiate();
    check.restoreState (over);
    EXPECT_EQ (check.findParameter ("mix")->convertFrom0to1 (check.findParameter ("mix")->getValue()), 35.0f);
    EXPECT_EQ (check.findParameter ("speed")->getCurrentValueAsText(), "1/8 D") << "--set lost the loaded settings";
}

// Properties of the built-in demo: stereo, 48 kHz, 8 bars at 120 BPM, clearly
// audible (RMS above -30 dBFS), the same dry loop on every synthesis, and
// audibly changed by the effect: compared with the same loop through the
// plug-in's dry path (mix 0: drive, trim and clip only), the output differs
// by more than -20 dBFS somewhere and in at least a twentieth of its samples
// (the default 1/16 gesture in every 1/2 cycle covers an eighth).
TEST_F (RenderOutput, DemoRendersAudiblyProcessedStereoAt48k)
{
    auto run = runTool ({ "-o", "demo.wav", "--bits", "32f" });
    ASSERT_EQ (run.exitCode, 0) << run.standardError;
    EXPECT_TRUE (run.standardOutput.contains ("demo")) << run.standardOutput;

    const auto demo = renderedFile (file ("demo.wav"));
    EXPECT_EQ (demo.sampleRate, 48000.0);
    ASSERT_EQ (demo.audio.getNumChannels(), 2);
    const int length = demo.audio.getNumSamples();
    ASSERT_EQ (length, 8 * 4 * 24000) << "not 8 bars of 4 beats at 120 BPM";

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_GT (demo.audio.getRMSLevel (ch, 0, length), juce::Decibels::decibelsToGain (-30.0f))
            << "channel " << ch << " is (nearly) silent";

    const auto dry = DemoLoop::synthesise();
    EXPECT_EQ (firstDifference (dry, DemoLoop::synthesise()), -1) << "the demo loop is not deterministic";
    EXPECT_GT (firstDifference (dry, demo.audio), -1) << "the output is the dry loop";

    run = runTool ({ "-o", "dry.wav", "--bits", "32f", "--set", "mix=0" });
    ASSERT_EQ (run.exitCode, 0) << run.standardError;
    const auto dryPath = renderedFile (file ("dry.wav"));
    ASSERT_EQ (dryPath.audio.getNumSamples(), length);

    float largest = 0.0f;
    int changed = 0;
    for (int i = 0; i < length; ++i)
    {
        float here = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            here = juce::jmax (here, std::abs (demo.audio.getSample (ch, i) - dryPath.audio.getSample (ch, i)));
        largest = juce::jmax (largest, here);
        changed += here > 1.0e-4f ? 1 : 0;
    }

    EXPECT_GT (largest, juce::Decibels::decibelsToGain (-20.0f)) << "the effect barely changes the demo";
    EXPECT_GT (changed, length / 20) << "the effect changes too little of the demo to hear";
}
