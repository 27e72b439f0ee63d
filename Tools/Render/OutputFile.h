#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <sys/types.h>

// Where one result goes, and how it gets there without harming what is there.
//
// A regular file, or a name that does not exist yet, is written under a
// temporary name in the same folder and renamed over the target only once it
// is complete, so a failed run leaves the old file (or nothing) behind. The
// replacement keeps the old file's mode and, where the process may set it, its
// owner. A symbolic link is followed and its target treated the same way, so
// the link stays a link. Anything else that can be written (a device, a named
// pipe, standard output as "-") is written in place and never replaced; a
// folder or a socket is refused.
class OutputFile
{
public:
    static constexpr const char* standardOutputName = "-";

    OutputFile() = default;
    ~OutputFile(); // abandons a result that was not committed

    // Works out where the name leads and whether it can be written there,
    // creating nothing; on failure says why in one line.
    bool resolve (const juce::String& name, juce::String& error);

    // Standard output, a device or a pipe: written front to back, never sought
    // back into, so only formats that never go back to fix a header go there.
    bool writesInPlace() const { return kind == Kind::inPlace || kind == Kind::standardOutput; }
    bool isStandardOutput() const { return kind == Kind::standardOutput; }

    // The path that is finally written (a symbolic link's target), or "-".
    juce::String writtenName() const;

    // Creates the temporary file beside the target, or opens the device or
    // pipe (a pipe waits here for a reader). The stream must be deleted
    // before commit().
    std::unique_ptr<juce::OutputStream> open (juce::String& error);

    // Checks that every byte went out and moves a temporary file into place.
    bool commit (juce::String& error);

    void abandon();

    // Why writing failed, as precisely as the system said.
    juce::String describeFailure() const { return failure != 0 ? failureText (failure) : "cannot write " + writtenName(); }

    // The whole of a small result (the settings file, a picture) in one go.
    static bool writeWhole (const juce::String& name, const juce::MemoryBlock&, juce::String& error);

private:
    enum class Kind { unresolved, regular, inPlace, standardOutput };

    juce::String failureText (int errorNumber) const;
    void closeDescriptor();

    Kind kind = Kind::unresolved;
    std::string target, temporary;
    bool replacesExisting = false;
#if ! defined (_WIN32) // Windows files have no mode or owner to carry over
    mode_t existingMode = 0;
    uid_t existingOwner = 0;
    gid_t existingGroup = 0;
#endif
    int fd = -1;
    int temporarySlot = -1; // where a stop signal finds the temporary file to remove
    int failure = 0;

    JUCE_DECLARE_NON_COPYABLE (OutputFile)
};
