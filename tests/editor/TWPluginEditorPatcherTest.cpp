#include "editor/TWPluginEditor.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/support/GuiHarness.h"
#include "widgets/TWOutlet.h"
#include "widgets/TWPatcher.h"
#include "widgets/TWSlider.h"

#include <gtest/gtest.h>

namespace
{
// An editor with a patcher over the graph's 4-by-4 patch bay, two outlets and two input dials.
class EditorPatcher : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = edtest::preparedProcessor(edtest::familyDescription);
        editor = std::make_unique<TWPluginEditor>(processor.get());
        editor->setSize(300, 200);
        patcher = new TWPatcher();
        patcher->setBounds(0, 0, 300, 200);
        editor->addPatcher(patcher);
        editor->setPatcher(patcher);
        for (int i = 1; i <= 2; ++i)
            outlets.push_back(editor->makeOutlet({}, 20 + 40 * i, 20, juce::Colours::orange, patcher, i));
        dials.push_back(editor->makePatcherDial("bar", false, 60, 150, patcher, true));
        dials.push_back(editor->makePatcherDial("bar#1", true, 100, 150, patcher, true));
        matrix = processor->getPatcherList().front();
    }
    void TearDown() override { editor.reset(); }

    std::unique_ptr<TWPluginProcessor> processor;
    std::unique_ptr<TWPluginEditor> editor;
    TWPatcher* patcher = nullptr;
    std::vector<TWOutlet*> outlets;
    std::vector<TWSlider*> dials;
    std::shared_ptr<TWProcMatrix> matrix;
};

TEST_F(EditorPatcher, FactoriesNumberTheInputsAndOutlets)
{
    EXPECT_EQ(dials[0]->getBounds(), juce::Rectangle<int>(55, 145, 26, 26));
    EXPECT_EQ(dials[1]->getMinimum(), 0.0); // the parameter's range replaces the bipolar one
    EXPECT_TRUE(dials[1]->bipolar);
    EXPECT_TRUE((bool)dials[0]->getProperties()["bottom"]);
    EXPECT_EQ(outlets[0]->getBounds(), juce::Rectangle<int>(61, 21, 15, 15));
    auto cord = patcher->addPatchCord(2, 1);
    ASSERT_NE(cord, nullptr);
    EXPECT_TRUE(cord->connected);
}

TEST_F(EditorPatcher, PatchChangeRebuildsTheCordsFromTheMatrix)
{
    matrix->connect(1, 2);
    matrix->connect(2, 1);
    processor->pushParameterChange(TWPluginProcessor::codePatchChanged);
    editor->readParameterChanges();
    ASSERT_EQ(patcher->getCords().size(), 2u);
    EXPECT_EQ(patcher->getCords()[0]->outlet, 1);
    EXPECT_EQ(patcher->getCords()[0]->input, 2);
    EXPECT_EQ(patcher->getCords()[1]->outlet, 2);
    EXPECT_EQ(patcher->getCords()[1]->input, 1);

    matrix->clearConnections();
    processor->pushParameterChange(TWPluginProcessor::codePatchChanged);
    editor->readParameterChanges();
    EXPECT_TRUE(patcher->getCords().empty());
}

// The patch bay drawn with the widgets the editor's factories make, for people to look at: cords from
// the matrix, dials at their parameters' values, the arrows of a hovered cord end.
TEST_F(EditorPatcher, Gallery)
{
    matrix->connect(1, 1);
    matrix->connect(1, 2);
    processor->pushParameterChange(TWPluginProcessor::codePatchChanged);
    processor->setParameter(1, 0.7f);
    processor->setParameter(2, 0.4f);
    editor->readParameterChanges();
    ASSERT_EQ(patcher->getCords().size(), 2u);
    EXPECT_FLOAT_EQ((float)dials[0]->getValue(), 0.7f);
    EXPECT_FLOAT_EQ((float)dials[1]->getValue(), 0.4f);
    const auto handle = patcher->getCords()[1]->endHandle;
    twtest::MouseDriver(*patcher).move(handle.getCentre().toFloat());
    ASSERT_TRUE(patcher->getCords()[1]->overEnd);

    const auto image = twtest::renderComponent(*editor, 1.0f, juce::Colour(0xff303040));
    twtest::writeArtifact(image, "editor-patcher");
    // Each dial is drawn whole inside its bounds: its ring shows all round the centre.
    for (auto* dial : dials)
    {
        const auto centre = dial->getBounds().getCentre();
        const juce::Colour background = image.getPixelAt(centre.x, dial->getY() - 2);
        for (auto offset : {juce::Point<int>(-8, 0), juce::Point<int>(8, 0), juce::Point<int>(0, -8)})
            EXPECT_NE(image.getPixelAt(centre.x + offset.x, centre.y + offset.y), background)
                << offset.toString();
    }
}
} // namespace
