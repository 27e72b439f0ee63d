#pragma once

#include <juce_core/juce_core.h>

#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
 #include <shellapi.h>
#endif

// The arguments after the program's name, as they were typed. Windows hands
// main() its arguments in the ANSI code page, which has no room for most
// names (a file called "ö.wav" or "日本.wav" arrives as question marks or in
// another encoding than UTF-8); the command line itself is kept in UTF-16.
inline juce::StringArray commandLineArguments (int argc, char* argv[])
{
    juce::StringArray arguments;

   #if JUCE_WINDOWS
    int count = 0;
    if (auto** wide = ::CommandLineToArgvW (::GetCommandLineW(), &count))
    {
        for (int i = 1; i < count; ++i)
            arguments.add (juce::String (wide[i]));
        ::LocalFree (wide);
        return arguments;
    }
   #endif

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));
    return arguments;
}
