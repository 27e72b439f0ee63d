#include "PluginEditor.h"

#include <BinaryData.h>

TarnlowSpindrelAudioProcessorEditor::TarnlowSpindrelAudioProcessorEditor (TarnlowSpindrelAudioProcessor& p)
    : AudioProcessorEditor (p), valueTreeState (p.treeState)
{
    // Sizing first runs resized() at once, so every control has its place
    // before it is configured and added.
    setSize (800, 500);
    initializeControls();
    initializeKeyboard();
}

TarnlowSpindrelAudioProcessorEditor::~TarnlowSpindrelAudioProcessorEditor()
{
    // The looks are members too and die before the controls: let go of them first.
    inputSlider.setLookAndFeel (nullptr);
    inputLabel.setLookAndFeel (nullptr);
    mixSlider.setLookAndFeel (nullptr);
    mixLabel.setLookAndFeel (nullptr);
    outputSlider.setLookAndFeel (nullptr);
    outputLabel.setLookAndFeel (nullptr);

    speedSlider.setLookAndFeel (nullptr);
    refreshSlider.setLookAndFeel (nullptr);
    depthSlider.setLookAndFeel (nullptr);
    shapeSlider.setLookAndFeel (nullptr);
    offsetSlider.setLookAndFeel (nullptr);
    sliceSlider.setLookAndFeel (nullptr);

    speedLabel.setLookAndFeel (nullptr);
    refreshLabel.setLookAndFeel (nullptr);
    depthLabel.setLookAndFeel (nullptr);
    shapeLabel.setLookAndFeel (nullptr);
    offsetLabel.setLookAndFeel (nullptr);
    sliceLabel.setLookAndFeel (nullptr);
}

namespace
{
// The panel pictures hold four pixels for every window pixel each way.
constexpr int picturePixelsPerWindowPixel = 4;

// Beyond the key, enough of the dark panel that every window pixel inside the
// key's area is drawn from the same picture pixels as from the whole picture
// (the resampling reads one picture pixel past its own four).
constexpr int darkKeyMargin = 2 * picturePixelsPerWindowPixel;
} // namespace

// The lit and dark pictures differ in the panel's pixels 1506 to 1693 by 600
// to 696, window pixels 376 to 423 by 150 to 174 once the resampling's reach
// is counted; a pixel more all round, and the ON button and its focus mark lie
// inside as well.
const juce::Rectangle<int> TarnlowSpindrelAudioProcessorEditor::powerKeyArea =
    juce::Rectangle<int>::leftTopRightBottom (375, 149, 427, 177);

TarnlowSpindrelAudioProcessorEditor::PanelPictures::PanelPictures()
{
    // Decoded straight from the embedded files, not through JUCE's image
    // cache: the cache lets a picture go a few seconds after its last use,
    // and the next paint would decode 25 MB on the message thread, freezing
    // the host's window for a quarter of a second.
    litPanel = juce::ImageFileFormat::loadFrom (BinaryData::SkinOn_png, (size_t) BinaryData::SkinOn_pngSize);

    const auto darkPanel = juce::ImageFileFormat::loadFrom (BinaryData::SkinOff_png, (size_t) BinaryData::SkinOff_pngSize);
    const auto keyInPicture = (powerKeyArea * picturePixelsPerWindowPixel).expanded (darkKeyMargin);
    darkKeyOrigin = keyInPicture.getPosition();
    // A copy of its own, so the rest of the dark panel is freed with it.
    darkKey = darkPanel.getClippedImage (keyInPicture).createCopy();
}

void TarnlowSpindrelAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The whole panel is one picture; only the ON key differs between lit and dark.
    const bool on = valueTreeState.getRawParameterValue (onID)->load() > 0.5f;
    const auto& panel = *pictures;
    const auto scale = 1.0f / (float) picturePixelsPerWindowPixel;

    if (panel.litPanel.isValid())
        g.drawImage (panel.litPanel, getLocalBounds().toFloat());

    // Drawn with the same scale and whole-pixel offsets as the panel, the dark
    // key gives inside the key's area the very pixels the whole dark picture would.
    if (! on && panel.darkKey.isValid() && g.clipRegionIntersects (powerKeyArea))
    {
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (powerKeyArea);
        g.drawImageTransformed (panel.darkKey, juce::AffineTransform::scale (scale).translated (panel.darkKeyOrigin.toFloat() * scale));
    }

    // The power key draws nothing of its own, so its focus mark goes on the
    // panel, in the margin between the painted key and the button's edge.
    if (onButton.hasKeyboardFocus (false))
        drawFocusMark (g, onButton.getBounds().toFloat().reduced (1.0f), 4.0f);
}

void TarnlowSpindrelAudioProcessorEditor::resized()
{
    // Fixed places over the painted parts of the panel picture.
    onButton.setBounds (377, 151, 47, 23);

    speedSlider.setBounds (65, 149, 166, 166);
    refreshSlider.setBounds (569, 149, 166, 166);
    speedLabel.setBounds (76, 88, 145, 25);
    refreshLabel.setBounds (579, 88, 145, 25);

    depthSlider.setBounds (334, 229, 38, 38);
    shapeSlider.setBounds (429, 229, 38, 38);
    offsetSlider.setBounds (334, 309, 38, 38);
    sliceSlider.setBounds (429, 309, 38, 38);
    depthLabel.setBounds (320, 212, 64, 13);
    shapeLabel.setBounds (415, 212, 64, 13);
    offsetLabel.setBounds (320, 293, 64, 13);
    sliceLabel.setBounds (415, 293, 64, 13);

    inputSlider.setBounds (46, 414, 38, 38);
    mixSlider.setBounds (375, 414, 38, 38);
    outputSlider.setBounds (703, 414, 38, 38);
    inputLabel.setBounds (33, 397, 64, 13);
    mixLabel.setBounds (362, 397, 64, 13);
    outputLabel.setBounds (690, 397, 64, 13);
}
