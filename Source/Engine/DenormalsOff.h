#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#if JUCE_USE_SSE_INTRINSICS
 #include <xmmintrin.h>
#endif

// Flushes denormals to zero for the life of the guard, like
// juce::ScopedNoDenormals, but on x86 writes the floating-point control
// register only when the flags are not already set. Many hosts run their
// audio threads with denormals flushed; there the guard costs one read of the
// register in every block instead of two writes, each of which stalls the
// pipeline. Elsewhere it is JUCE's guard.
#if JUCE_USE_SSE_INTRINSICS
class DenormalsOff
{
public:
    DenormalsOff() noexcept : saved (_mm_getcsr())
    {
        if ((saved & flushFlags) != flushFlags)
            _mm_setcsr (saved | flushFlags);
    }

    ~DenormalsOff() noexcept
    {
        if ((saved & flushFlags) != flushFlags)
            _mm_setcsr (saved);
    }

private:
    static constexpr unsigned int flushFlags = 0x8040; // flush to zero, denormals are zero
    const unsigned int saved;

    JUCE_DECLARE_NON_COPYABLE (DenormalsOff)
};
#else
using DenormalsOff = juce::ScopedNoDenormals;
#endif
