// The editor window: fixed size, the place of every control, and opening and
// closing it again and again as hosts do.

#include "EditorFixture.h"

using namespace editortest;

namespace
{
// One expected child: its name serves only the failure messages and, by its suffix, the choice of
// control type to check.
struct ExpectedChild
{
    const char* name;
    juce::Rectangle<int> bounds;
};

// Children in the order the editor adds them, each over its painted part.
const ExpectedChild expectedChildren[] {
    { "onButton", { 377, 151, 47, 23 } },
    { "speedSlider", { 65, 149, 166, 166 } },   { "speedLabel", { 76, 88, 145, 25 } },
    { "refreshSlider", { 569, 149, 166, 166 } }, { "refreshLabel", { 579, 88, 145, 25 } },
    { "depthSlider", { 334, 229, 38, 38 } },    { "depthLabel", { 320, 212, 64, 13 } },
    { "shapeSlider", { 429, 229, 38, 38 } },    { "shapeLabel", { 415, 212, 64, 13 } },
    { "offsetSlider", { 334, 309, 38, 38 } },   { "offsetLabel", { 320, 293, 64, 13 } },
    { "sliceSlider", { 429, 309, 38, 38 } },    { "sliceLabel", { 415, 293, 64, 13 } },
    { "inputSlider", { 46, 414, 38, 38 } },     { "inputLabel", { 33, 397, 64, 13 } },
    { "mixSlider", { 375, 414, 38, 38 } },      { "mixLabel", { 362, 397, 64, 13 } },
    { "outputSlider", { 703, 414, 38, 38 } },   { "outputLabel", { 690, 397, 64, 13 } },
};
} // namespace

TEST (EditorWindow, IsAFixed800By500WindowThatCannotBeResized)
{
    OpenEditor open (OpenEditor::Placement::inMemory);
    auto& editor = *open.editor;

    EXPECT_EQ (editor.getWidth(), 800);
    EXPECT_EQ (editor.getHeight(), 500);
    EXPECT_FALSE (editor.isResizable());
    // A null corner means the editor made no resize handle of its own; isResizable alone would not
    // show one that was created anyway.
    EXPECT_EQ (editor.resizableCorner, nullptr) << "a resize corner was made";
}

TEST (EditorWindow, EveryControlSitsOverItsPaintedPartRightAfterConstruction)
{
    OpenEditor open (OpenEditor::Placement::inMemory);
    auto& editor = *open.editor;

    // This is an assert rather than an expect because the loop reads expectedChildren by the
    // child's index, and a count mismatch would index past the table.
    ASSERT_EQ (editor.getNumChildComponents(), (int) std::size (expectedChildren));
    for (int i = 0; i < editor.getNumChildComponents(); ++i)
    {
        const auto& expected = expectedChildren[i];
        auto* child = editor.getChildComponent (i);
        EXPECT_EQ (child->getBounds(), expected.bounds)
            << "child " << i << " (" << expected.name << ") is at " << child->getBounds().toString();
        EXPECT_TRUE (child->isVisible()) << expected.name;

        const juce::String name (expected.name);
        // The type follows the name's suffix; onButton, the only name with neither suffix, is
        // checked as an image button.
        if (name.endsWith ("Slider"))
            EXPECT_NE (dynamic_cast<juce::Slider*> (child), nullptr) << expected.name << " is not a slider";
        else if (name.endsWith ("Label"))
            EXPECT_NE (dynamic_cast<juce::Label*> (child), nullptr) << expected.name << " is not a label";
        else
            EXPECT_NE (dynamic_cast<juce::ImageButton*> (child), nullptr) << expected.name << " is not an image button";
    }
}

TEST (EditorWindow, NoTwoControlsOverlap)
{
    // This checks the table, not the editor: with the test above tying each child to its entry,
    // the editor's controls cannot overlap either.
    for (int i = 0; i < (int) std::size (expectedChildren); ++i)
        for (int j = i + 1; j < (int) std::size (expectedChildren); ++j)
            EXPECT_FALSE (expectedChildren[i].bounds.intersects (expectedChildren[j].bounds))
                << expectedChildren[i].name << " overlaps " << expectedChildren[j].name;
}

// Hosts open and close the window at will, with automation running while it is
// closed; every new window shows the values of that moment. Run under
// AddressSanitizer in CI, this also catches any use of a freed look or control.
TEST (EditorWindow, OpensAndClosesRepeatedlyShowingTheCurrentValuesEachTime)
{
    TarnlowSpindrelAudioProcessor processor;
    auto* depth = processor.treeState.getParameter (depthID);
    auto* speed = processor.treeState.getParameter (speedID);

    for (int round = 0; round < 40; ++round)
    {
        const auto depthValue = (float) (round * 2);
        // The modulo keeps the index inside the note divisions, so the 40 rounds cycle through
        // them while depth runs over 0, 2, … 78.
        const auto speedIndex = round % Parameters::numNoteDivisions;
        // Values are set before the editor is created, so each new editor must read them from the
        // tree state rather than from an earlier window.
        depth->setValueNotifyingHost (depth->convertTo0to1 (depthValue));
        speed->setValueNotifyingHost (speed->convertTo0to1 ((float) speedIndex));

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        // Rounds 0, 4, … 36 put the editor on the desktop; the other thirty stay off screen.
        const bool onScreen = round % 4 == 0;
        if (onScreen)
        {
            ignoreXErrorsAsHostsDo();
            editor->addToDesktop (0);
            editor->setVisible (true);
        }
        pump (onScreen ? 20 : 1);

        // Indices 5, 6 and 2 are depthSlider, depthLabel and speedLabel in expectedChildren's
        // order; the reference casts throw std::bad_cast if another control stands there.
        auto& depthSlider = dynamic_cast<juce::Slider&> (*editor->getChildComponent (5));
        auto& depthLabel = dynamic_cast<juce::Label&> (*editor->getChildComponent (6));
        auto& speedLabel = dynamic_cast<juce::Label&> (*editor->getChildComponent (2));
        EXPECT_EQ (depthSlider.getValue(), (double) depthValue) << "round " << round;
        EXPECT_EQ (depthLabel.getText(), Parameters::formatWithUnit (depthValue, " %")) << "round " << round;
        EXPECT_EQ (speedLabel.getText(), Parameters::noteDivisions[(size_t) speedIndex].name) << "round " << round;

        // Rounds 0, 3, 6, … open the depth label's text entry so that the editor is destroyed with
        // it still open.
        if (round % 3 == 0)
            depthLabel.showEditor(); // closing with an entry open must be clean too

        // The processor is told first so it drops its pointer to this editor; otherwise the next
        // createEditorIfNeeded could hand back the deleted one.
        processor.editorBeingDeleted (editor.get());
        editor.reset();
        // Pumping after the reset lets messages queued for the deleted editor run.
        pump (1);
    }
}
