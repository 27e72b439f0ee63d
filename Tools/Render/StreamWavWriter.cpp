#include "StreamWavWriter.h"

namespace
{
using juce::AudioData;

constexpr juce::int64 largestRiffSize = 0xffffffffLL;
constexpr int pcmFmtChunkSize = 16;
// Any format but integer PCM carries the size of its extension (cbSize), here
// none, and a fact chunk with the length in frames; readers such as sox
// complain of a float file without them.
constexpr int floatFmtChunkSize = 18;
constexpr int factChunkSize = 4;
constexpr int ds64ChunkSize = 28;

void writeTag (juce::MemoryOutputStream& out, const char* tag) { out.write (tag, 4); }

juce::int64 bytesPerFrame (int numChannels, int bitsPerSample) { return (juce::int64) numChannels * bitsPerSample / 8; }

bool isFloat (int bitsPerSample) { return bitsPerSample == 32; }

juce::int64 riffSizeFor (int numChannels, int bitsPerSample, juce::int64 numFrames)
{
    const auto data = bytesPerFrame (numChannels, bitsPerSample) * numFrames;
    const auto formatChunks = isFloat (bitsPerSample) ? (8 + floatFmtChunkSize) + (8 + factChunkSize) : 8 + pcmFmtChunkSize;

    // RIFF counts everything after its own size field.
    return 4 + formatChunks + 8 + data + (data & 1);
}

juce::MemoryBlock makeHeader (double sampleRate, int numChannels, int bitsPerSample, juce::int64 numFrames, bool rf64)
{
    const auto frameBytes = bytesPerFrame (numChannels, bitsPerSample);
    const auto data = frameBytes * numFrames;
    const auto riffSize = riffSizeFor (numChannels, bitsPerSample, numFrames);
    const bool floats = isFloat (bitsPerSample);

    juce::MemoryOutputStream out;
    writeTag (out, rf64 ? "RF64" : "RIFF");
    out.writeInt (rf64 ? -1 : (int) (juce::uint32) riffSize);
    writeTag (out, "WAVE");

    if (rf64)
    {
        writeTag (out, "ds64");
        out.writeInt (ds64ChunkSize);
        out.writeInt64 (riffSize + 8 + ds64ChunkSize);
        out.writeInt64 (data);
        out.writeInt64 (numFrames);
        out.writeInt (0); // no table of other long chunks
    }

    writeTag (out, "fmt ");
    out.writeInt (floats ? floatFmtChunkSize : pcmFmtChunkSize);
    out.writeShort (floats ? 3 /* IEEE float */ : 1 /* PCM */);
    out.writeShort ((short) numChannels);
    out.writeInt ((int) sampleRate);
    out.writeInt ((int) ((double) frameBytes * sampleRate));
    out.writeShort ((short) frameBytes);
    out.writeShort ((short) bitsPerSample);

    if (floats)
    {
        out.writeShort (0); // cbSize: no extension

        // An RF64 file keeps its frame count in ds64, and says so here with all ones.
        writeTag (out, "fact");
        out.writeInt (factChunkSize);
        out.writeInt (rf64 ? -1 : (int) (juce::uint32) numFrames);
    }

    writeTag (out, "data");
    out.writeInt (rf64 ? -1 : (int) (juce::uint32) data);
    return out.getMemoryBlock();
}

bool needsRf64 (int numChannels, int bitsPerSample, juce::int64 numFrames)
{
    return riffSizeFor (numChannels, bitsPerSample, numFrames) > largestRiffSize;
}
} // namespace

juce::MemoryBlock StreamWavWriter::header (double sampleRate, int numChannels, int bitsPerSample, juce::int64 numFrames)
{
    return makeHeader (sampleRate, numChannels, bitsPerSample, numFrames, needsRf64 (numChannels, bitsPerSample, numFrames));
}

StreamWavWriter::StreamWavWriter (juce::OutputStream* destination, double rate, int channels, int bits, juce::int64 numFrames,
                                  bool mayGoBack)
    : AudioFormatWriter (destination, "WAV file", rate, (unsigned int) channels, (unsigned int) bits),
      framesLeft (numFrames),
      dataBytes (bytesPerFrame (channels, bits) * numFrames),
      announcedRf64 (needsRf64 (channels, bits, numFrames)),
      canGoBack (mayGoBack)
{
    usesFloatingPointData = isFloat (bits);

    const auto head = header (rate, channels, bits, numFrames);
    headerStart = output->getPosition();
    failed = ! output->write (head.getData(), head.getSize());
}

StreamWavWriter::~StreamWavWriter()
{
    // Chunks are word-aligned, so odd data takes a pad byte that the header already counts.
    if (! failed && framesLeft == 0 && (dataBytes & 1) != 0)
        output->writeByte (0);

    // A render that stopped short leaves a header promising more than follows.
    // Where the output can be sought back into, the header is put right, in
    // the same layout so that the data does not move; a pipe keeps the header
    // it was given.
    if (! failed && framesLeft > 0 && canGoBack)
    {
        const auto framesWritten = dataBytes / bytesPerFrame ((int) numChannels, (int) bitsPerSample) - framesLeft;
        const auto written = framesWritten * bytesPerFrame ((int) numChannels, (int) bitsPerSample);

        if ((written & 1) != 0)
            output->writeByte (0);

        const auto end = output->getPosition();
        const auto head = makeHeader (sampleRate, (int) numChannels, (int) bitsPerSample, framesWritten, announcedRf64);

        if (output->setPosition (headerStart))
        {
            output->write (head.getData(), head.getSize());
            output->setPosition (end);
        }
    }

    output->flush();
}

bool StreamWavWriter::write (const int** samples, int numSamples)
{
    if (failed || numSamples > framesLeft)
        return false;

    const auto bytes = (size_t) numSamples * numChannels * bitsPerSample / 8;
    interleaved.ensureSize (bytes, false);
    auto* destination = interleaved.getData();

    // The same conversions as JUCE's own WAV writer; floats pass through as their bit patterns.
    if (bitsPerSample == 16)
        WriteHelper<AudioData::Int16, AudioData::Int32, AudioData::LittleEndian>::write (destination, (int) numChannels, samples, numSamples);
    else if (bitsPerSample == 24)
        WriteHelper<AudioData::Int24, AudioData::Int32, AudioData::LittleEndian>::write (destination, (int) numChannels, samples, numSamples);
    else
        WriteHelper<AudioData::Int32, AudioData::Int32, AudioData::LittleEndian>::write (destination, (int) numChannels, samples, numSamples);

    if (! output->write (destination, bytes))
    {
        failed = true;
        return false;
    }

    framesLeft -= numSamples;
    return true;
}

bool StreamWavWriter::flush()
{
    output->flush();
    return ! failed;
}
