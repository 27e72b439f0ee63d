// spindrel-render's automation (--at SEC ID=VALUE): values reach the
// processor between blocks, from the first block that starts at or after
// their time, exactly as our host layer delivers them, and switching the
// effect off and on this way is free of clicks.

#include "RenderToolFixture.h"

namespace
{
ReadAudio rendered (const juce::File& f)
{
    ReadAudio result;
    EXPECT_TRUE (readWav (f, result)) << "no readable WAV at " << f.getFullPathName();
    return result;
}

float largestStep (const juce::AudioBuffer<float>& audio, int from, int to)
{
    float largest = 0.0f;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = juce::jmax (1, from); i < to; ++i)
            largest = juce::jmax (largest, std::abs (audio.getSample (ch, i) - audio.getSample (ch, i - 1)));
    return largest;
}
} // namespace

class RenderAutomation : public RenderToolFixture {};

// Property: a render with --at changes equals, sample for sample, the host
// layer's render with the same changes delivered before the first block at
// or after their times (given out of order on the command line; two at one
// time apply in the order given), and first departs from the unautomated
// render where the engine first hears the change: mix from the block the
// change reaches, not from its exact time, and one sample into it, since mix
// glides over 10 ms and a glide's first sample is still the old value (as a
// fade's is: on, likewise); slice where the
// window now ends; speed only when the next cycle starts, as the engine
// reads divisions at cycle starts. At 120 BPM and 48 kHz a cycle lasts 48000
// samples and its gesture the first 6000.
TEST_F (RenderAutomation, MatchesAHostDeliveringTheSameChanges)
{
    using Change = InProcessRender::Change;
    struct Case
    {
        juce::StringArray arguments;
        int blockSize;
        std::vector<Change> changes; // time order
        juce::int64 firstDifferenceFrom, firstDifferenceTo;
    };

    const Case cases[] = {
        // 1.01 s is sample 48480: the first 512-sample block at or after it starts at 48640, of 100 at 48500.
        { { "--at", "1.01", "mix=0" }, 512, { { 1.01, "mix", 0.0f } }, 48641, 48641 },
        { { "--at", "1.01", "mix=0" }, 100, { { 1.01, "mix", 0.0f } }, 48501, 48501 },
        { { "--at", "2.03", "mix=100", "--at", "0.05", "mix=25", "--at", "1.02", "mix=60", "--at", "1.02", "mix=70" }, 256,
          { { 0.05, "mix", 25.0f }, { 1.02, "mix", 60.0f }, { 1.02, "mix", 70.0f }, { 2.03, "mix", 100.0f } }, 2561, 2561 },
        { { "--at", "0.75", "on=off", "--at", "2", "on=on" }, 512, { { 0.75, "on", 0.0f }, { 2.0, "on", 1.0f } }, 36352, 36353 },
        // Slice -60 % ends the window at 4200 of the 6000-sample capture.
        { { "--at", "0.02", "slice=-60 %" }, 512, { { 0.02, "slice", -60.0f } }, 4200, 4201 },
        { { "--at", "0.05", "speed=1/8" }, 512, { { 0.05, "speed", 10.0f } }, 48000, 48010 },
    };

    const double rate = 48000.0;
    const auto input = makeTestSignal (2, 3 * 48000, rate);
    writeFloatWav (file ("in.wav"), input, rate);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" ") + ", block " + juce::String (c.blockSize));
        const auto block = juce::String (c.blockSize);

        ASSERT_EQ (runTool ({ "in.wav", "-o", "steady.wav", "--bits", "32f", "--block", block }).exitCode, 0);
        auto arguments = c.arguments;
        arguments.addArray ({ "in.wav", "-o", "automated.wav", "--bits", "32f", "--block", block });
        const auto run = runTool (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.standardError;

        InProcessRender reference;
        reference.blockSize = c.blockSize;
        reference.automation = c.changes;

        const auto automated = rendered (file ("automated.wav"));
        EXPECT_EQ (firstDifference (automated.audio, reference.render (input, rate)), -1) << "differs from the host layer";
        const auto departs = firstDifference (automated.audio, rendered (file ("steady.wav")).audio);
        EXPECT_TRUE (departs >= c.firstDifferenceFrom && departs <= c.firstDifferenceTo)
            << "the change was first heard at sample " << departs;
    }
}

// Property: switching "on" off and on again by automation in the middle of
// the material (in the dry tail of a cycle, where the output is the driven
// sine) is click-free and complete: around each switch no sample-to-sample
// step exceeds 1.25 times the largest step of the steady sine before it
// (a hard switch would jump by up to the sine's full level, some 30 times
// that), the sound is gone 10 ms (480 samples) after the switching block
// starts and stays silent until the switch back, and the fade back in
// reaches the steady level again.
TEST_F (RenderAutomation, SwitchingOnIsClickFree)
{
    const double rate = 48000.0;
    juce::AudioBuffer<float> sine (1, 2 * 48000);
    for (int i = 0; i < sine.getNumSamples(); ++i)
        sine.setSample (0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * i / rate));
    writeFloatWav (file ("sine.wav"), sine, rate);

    // Off at 0.6 s (the block at 29184), on at 1.3 s (the block at 62464): both in a cycle's dry tail.
    const int offAt = 29184, onAt = 62464, fade = 480;
    const auto run = runTool ({ "sine.wav", "-o", "out.wav", "--bits", "32f", "--at", "0.6", "on=0", "--at", "1.3", "on=1" });
    ASSERT_EQ (run.exitCode, 0) << run.standardError;
    const auto out = rendered (file ("out.wav")).audio;

    const float steady = largestStep (out, offAt - 2000, offAt);
    ASSERT_GT (steady, 0.01f) << "no steady sine before the switch";

    EXPECT_LE (largestStep (out, offAt - 10, offAt + fade + 10), 1.25f * steady) << "switching off clicks";
    EXPECT_LE (largestStep (out, onAt - 10, onAt + fade + 10), 1.25f * steady) << "switching on clicks";

    EXPECT_GT (out.getMagnitude (0, offAt + fade - 240, 100), 0.01f) << "the fade out ended early";
    EXPECT_EQ (out.getMagnitude (0, offAt + fade, onAt - offAt - fade), 0.0f) << "not silent while off";
    EXPECT_NEAR (out.getRMSLevel (0, onAt + fade, 4800), out.getRMSLevel (0, offAt - 4800, 4800), 1.0e-3f)
        << "the level after switching back differs from before";
}
