#include "StreamWavWriter.h"

namespace
{
using juce::AudioData;

constexpr juce::int64 largestRiffSize = 0xffffffffLL;
constexpr int fmtChunkSize = 16;
constexpr int ds64ChunkSize = 28;

void writeTag (juce::MemoryOutputStream& out, const char* tag) { out.write (tag, 4); }

juce::int64 bytesPerFrame (int numChannels, int bitsPerSample) { return (juce::int64) numChannels * bitsPerSample / 8; }
} // namespace

juce::MemoryBlock StreamWavWriter::header (double sampleRate, int numChannels, int bitsPerSample, juce::int64 numFrames)
{
    const auto frameBytes = bytesPerFrame (numChannels, bitsPerSample);
    const auto data = frameBytes * numFrames;
    const auto pad = data & 1;

    // RIFF counts everything after its own size field.
    const auto riffSize = 4 + (8 + fmtChunkSize) + 8 + data + pad;
    const bool rf64 = riffSize > largestRiffSize;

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
    out.writeInt (fmtChunkSize);
    out.writeShort (bitsPerSample == 32 ? 3 /* IEEE float */ : 1 /* PCM */);
    out.writeShort ((short) numChannels);
    out.writeInt ((int) sampleRate);
    out.writeInt ((int) ((double) frameBytes * sampleRate));
    out.writeShort ((short) frameBytes);
    out.writeShort ((short) bitsPerSample);

    writeTag (out, "data");
    out.writeInt (rf64 ? -1 : (int) (juce::uint32) data);
    return out.getMemoryBlock();
}

StreamWavWriter::StreamWavWriter (juce::OutputStream* destination, double rate, int channels, int bits, juce::int64 numFrames)
    : AudioFormatWriter (destination, "WAV file", rate, (unsigned int) channels, (unsigned int) bits),
      framesLeft (numFrames),
      dataBytes (bytesPerFrame (channels, bits) * numFrames)
{
    usesFloatingPointData = bits == 32;

    const auto head = header (rate, channels, bits, numFrames);
    failed = ! output->write (head.getData(), head.getSize());
}

StreamWavWriter::~StreamWavWriter()
{
    // Chunks are word-aligned, so odd data takes a pad byte that the header already counts.
    if (! failed && framesLeft == 0 && (dataBytes & 1) != 0)
        output->writeByte (0);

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
