#include "AudioFileWriting.h"

namespace AudioFileWriting
{
namespace
{
bool moveIntoPlace (juce::TemporaryFile& temporary, const juce::File& target, juce::String& error)
{
    if (temporary.overwriteTargetFileWithTemporary())
        return true;

    error = "cannot write " + target.getFullPathName();
    return false;
}
} // namespace

bool checkWritable (const juce::File& target, juce::String& error)
{
    const auto folder = target.getParentDirectory();

    if (target.isDirectory())
        error = target.getFullPathName() + " is a folder";
    else if (folder.existsAsFile())
        error = "cannot write " + target.getFullPathName() + ": " + folder.getFullPathName() + " is not a folder";
    else if (! folder.isDirectory())
        error = "cannot write " + target.getFullPathName() + ": folder " + folder.getFullPathName() + " does not exist";
    else if (! folder.hasWriteAccess() || (target.exists() && ! target.hasWriteAccess()))
        error = "cannot write " + target.getFullPathName() + ": permission denied";
    else
        return true;

    return false;
}

bool writeWav (const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample,
               juce::String& error)
{
    if (! checkWritable (target, error))
        return false;

    juce::TemporaryFile temporary (target);

    {
        auto stream = temporary.getFile().createOutputStream();

        if (stream == nullptr)
        {
            error = "cannot create " + temporary.getFile().getFullPathName();
            return false;
        }

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), bitsPerSample, {}, 0));

        if (writer == nullptr)
        {
            error = "cannot write " + juce::String (bitsPerSample) + "-bit WAV at " + juce::String (sampleRate) + " Hz";
            return false;
        }

        stream.release(); // the writer owns it now

        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()) || ! writer->flush())
        {
            error = "cannot write " + target.getFullPathName() + " (disk full?)";
            return false;
        }
    } // the writer finishes the header and closes the file here

    return moveIntoPlace (temporary, target, error);
}

bool writeBytes (const juce::File& target, const juce::MemoryBlock& bytes, juce::String& error)
{
    if (! checkWritable (target, error))
        return false;

    juce::TemporaryFile temporary (target);

    if (! temporary.getFile().replaceWithData (bytes.getData(), bytes.getSize()))
    {
        error = "cannot write " + target.getFullPathName();
        return false;
    }

    return moveIntoPlace (temporary, target, error);
}
} // namespace AudioFileWriting
