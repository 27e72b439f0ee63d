// Writes SkinOn.png and SkinOff.png into the directory given (Resources/ by
// default). The two differ only inside the power key's area.

#include "PanelArtwork.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
bool writePng (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream appends to an existing file, so an old picture is removed first; otherwise
    // its bytes would stay ahead of the new PNG.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace

int main (int argc, char** argv)
{
    // Sets up JUCE's GUI side, which typefaces and Graphics drawing need, for as long as main
    // runs.
    const juce::ScopedJuceInitialiser_GUI juce;

    // A relative argument is taken from the working directory. Any further arguments are ignored.
    const auto directory = juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? argv[1] : "Resources");
    if (! directory.isDirectory())
    {
        std::cerr << "spindrel-skin-generator: no directory " << directory.getFullPathName() << "\n";
        return 1;
    }

    juce::String error;
    const auto typefaces = PanelArtwork::Typefaces::loadFromSystem (error);
    // A font that failed to load leaves error non-empty, so nothing is drawn with a missing face.
    if (error.isNotEmpty())
    {
        std::cerr << "spindrel-skin-generator: " << error << " (run scripts/setup.sh)\n";
        return 1;
    }

    const auto panel = PanelArtwork::drawPanel (typefaces);

    for (const bool lit : { true, false })
    {
        // Images share their pixels when copied, so each picture is a deep copy, and the lit key
        // never reaches the unlit one.
        auto picture = panel.createCopy();
        PanelArtwork::drawPowerKey (picture, typefaces, lit);

        const auto file = directory.getChildFile (lit ? "SkinOn.png" : "SkinOff.png");
        // The first failure stops the run, possibly after SkinOn.png has already been written.
        if (! writePng (picture, file))
        {
            std::cerr << "spindrel-skin-generator: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
        std::cout << file.getFullPathName() << " (" << file.getSize() << " bytes)\n";
    }
    return 0;
}
