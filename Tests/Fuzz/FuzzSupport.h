#pragma once

#include "PluginProcessor.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace fuzz
{
// The processor needs JUCE's message manager, as it has inside a host.
inline void initialiseJuce()
{
    static const auto* juce = new juce::ScopedJuceInitialiser_GUI(); // never destroyed: inputs run until exit
    juce::ignoreUnused (juce);
}

// A broken promise is a crash to libFuzzer, which then keeps the input.
inline void require (bool ok, const juce::String& what)
{
    if (ok)
        return;

    std::fprintf (stderr, "\nbroken promise: %s\n", what.toRawUTF8());
    std::abort();
}
} // namespace fuzz
