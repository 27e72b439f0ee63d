#include "HeldLength.h"

namespace HeldLength
{
namespace
{
struct Chunk
{
    juce::String id;
    juce::int64 size = 0;
};

bool readChunkHeader (juce::InputStream& in, bool bigEndian, Chunk& chunk)
{
    char id[4];
    if (in.read (id, 4) != 4 || in.getNumBytesRemaining() < 4)
        return false;

    chunk.id = juce::String (id, 4);
    chunk.size = (juce::int64) (juce::uint32) (bigEndian ? in.readIntBigEndian() : in.readInt());
    return true;
}

// The file position of the first sample frame, or -1. RIFF and RF64 (the
// latter keeps its real sizes in "ds64" but still walks as RIFF up to "data")
// pad chunks to even sizes, as does AIFF, whose sound data sits behind an
// offset inside its "SSND" chunk.
juce::int64 findSampleData (juce::InputStream& in, bool aiff)
{
    char form[4], type[4];
    if (in.read (form, 4) != 4)
        return -1;
    in.skipNextBytes (4);
    if (in.read (type, 4) != 4)
        return -1;

    const auto formTag = juce::String (form, 4), typeTag = juce::String (type, 4);
    const bool recognised = aiff ? (formTag == "FORM" && (typeTag == "AIFF" || typeTag == "AIFC"))
                                 : ((formTag == "RIFF" || formTag == "RF64") && typeTag == "WAVE");
    if (! recognised)
        return -1;

    Chunk chunk;
    while (readChunkHeader (in, aiff, chunk))
    {
        const auto bodyStart = in.getPosition();

        if (! aiff && chunk.id == "data")
            return bodyStart;

        if (aiff && chunk.id == "SSND")
        {
            const auto offset = (juce::int64) (juce::uint32) in.readIntBigEndian();
            return bodyStart + 8 + offset;
        }

        if (! in.setPosition (bodyStart + chunk.size + (chunk.size & 1)))
            return -1;
    }

    return -1;
}
} // namespace

juce::int64 framesHeld (const juce::File& file, const juce::AudioFormatReader& reader)
{
    const auto format = reader.getFormatName();
    const bool wav = format == juce::WavAudioFormat().getFormatName();
    const bool aiff = format == juce::AiffAudioFormat().getFormatName();
    const auto frameBytes = (juce::int64) reader.numChannels * (juce::int64) reader.bitsPerSample / 8;

    if (! (wav || aiff) || frameBytes <= 0)
        return -1;

    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return -1;

    const auto start = findSampleData (in, aiff);
    if (start < 0)
        return -1;

    return juce::jmax ((juce::int64) 0, (in.getTotalLength() - start) / frameBytes);
}
} // namespace HeldLength
