#include "editor/QuorvelEditor.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/support/GuiHarness.h"
#include "widgets/TWButton.h"
#include "widgets/TWLookAndFeel.h"
#include "widgets/TWScope.h"
#include "widgets/TWSlider.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
std::vector<TWSlider*> dials(TWPluginEditor& editor)
{
    std::vector<TWSlider*> found;
    for (auto* w : editor.getWidgets())
        if (auto* s = dynamic_cast<TWSlider*>(w))
            found.push_back(s);
    return found;
}

TWScope* scopeOf(TWPluginEditor& editor)
{
    for (auto* w : editor.getWidgets())
        if (auto* s = dynamic_cast<TWScope*>(w))
            return s;
    return nullptr;
}

class ProductEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = edtest::preparedProcessor();
        ASSERT_TRUE(processor->hasEditor());
    }
    std::unique_ptr<juce::AudioProcessorEditor> open()
    {
        std::unique_ptr<juce::AudioProcessorEditor> e(processor->createEditor());
        return e;
    }

    std::unique_ptr<TWPluginProcessor> processor;
};

TEST_F(ProductEditor, LayoutAndBindings)
{
    auto e = open();
    auto* editor = dynamic_cast<QuorvelEditor*>(e.get());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getWidth(), 300);
    EXPECT_EQ(editor->getHeight(), 96);
    EXPECT_TRUE(editor->isTimerRunning());
    EXPECT_EQ(editor->getTimerInterval(), 33);

    auto d = dials(*editor);
    ASSERT_EQ(d.size(), 3u);
    const char* params[] = {"dry_mix", "wet_mix", "brightness"};
    const char* names[] = {"dry mix", "wet mix", "brightness"};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(d[(size_t)i]->getBounds(), juce::Rectangle<int>(7 + 64 * i, 38, 51, 51));
        EXPECT_EQ(d[(size_t)i]->getName(), names[i]);
        EXPECT_EQ(editor->getWidgetParam(d[(size_t)i]), TWSymbol(params[i]));
    }

    auto* scope = scopeOf(*editor);
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(scope->getBounds(), juce::Rectangle<int>(204, 48, 80, 32));
    EXPECT_EQ((int)scope->getProperties()["animate"], 2);
    EXPECT_EQ(scope->findColour(TWScope::traceColourId).getARGB(), 0xffdadef2u);
    ASSERT_EQ(editor->getSignalBindings("out_to_scope").size(), 1u);
    EXPECT_EQ(editor->getSignalBindings("out_to_scope")[0].length, 512);

    auto* anim = editor->getAnimButton();
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->getBounds(), juce::Rectangle<int>(596, 10, 16, 16));
    EXPECT_EQ(editor->getWidgetParam(anim), TWSymbol("patch_anim"));
    // Toggle, scope and three dials are animated or bound, in creation order.
    EXPECT_EQ(editor->getWidgets().size(), 5u);
}

TEST_F(ProductEditor, ThemeColours)
{
    // Whatever was there before, each editor sets the same theme.
    TWLookAndFeel::getInstance()->setColour(0x10a000e, juce::Colours::red);
    const std::pair<int, juce::uint32> expected[] = {
        {0x10a0005, 0xffaebfcf}, {0x10a000f, 0xffa3b8cc}, {0x10a0004, 0xffb6d5f2}, {0x10a0010, 0xff07014c},
        {0x10a0001, 0xff050133}, {0x10a0007, 0xff332d80}, {0x10a0006, 0xff000000}, {0x10a000a, 0xffa1aab2},
        {0x10a0008, 0xffc0c0bc}, {0x10a0009, 0xffe6e1b8}, {0x10a0002, 0xeeeeeeee}, {0x10a0003, 0xcc666666},
        {0x10a000b, 0xff7581b9}, {0x10a000c, 0xff697791}, {0x10a000d, 0xff4b536c}, {0x10a000e, 0xff1f1e35},
    };
    for (int round = 0; round < 2; ++round)
    {
        auto e = open();
        for (const auto& [id, argb] : expected)
            EXPECT_EQ(TWLookAndFeel::getInstance()->findColour(id).getARGB(), argb) << std::hex << id;
    }
    EXPECT_EQ(QuorvelEditor::dialColour().getARGB(), 0xffdadef2u);
}

TEST_F(ProductEditor, StartSequenceShowsCurrentValues)
{
    processor->setParameter(1, 0.8f);
    edtest::queuedCodes(*processor);
    auto e = open();
    auto* editor = static_cast<QuorvelEditor*>(e.get());
    auto d = dials(*editor);
    // The start-up refresh is taken while the editor is made, not at the first tick.
    EXPECT_FLOAT_EQ((float)d[1]->getValue(), 0.8f);
    EXPECT_EQ(edtest::queuedCodes(*processor), 0);
    // The text the dial draws with its number glyphs.
    EXPECT_EQ(TWLookAndFeel::formatNumber((float)d[1]->getValue(), d[1]->getNumDigits(), d[1]->getPrecision(),
                                          d[1]->getSignFlag(), 0)
                  .trim(),
              "0.80");
    EXPECT_EQ(editor->getPresetName(), "none");
    // So the first frame is the one the first tick would show.
    const auto firstFrame = twtest::renderComponent(*editor);
    twtest::writeArtifact(firstFrame, "quorvel-editor-first-frame");
    editor->timerCallback();
    EXPECT_EQ(twtest::differingPixels(firstFrame, twtest::renderComponent(*editor)), 0);

    // Host automation reaches the dial within one tick.
    processor->setParameter(2, 0.35f);
    editor->timerCallback();
    EXPECT_FLOAT_EQ((float)d[2]->getValue(), 0.35f);
}

// Some hosts open the editor before their first prepare: the processor knows its parameters from the
// description then, so the editor is the one opened later, and nothing is reported missing.
TEST_F(ProductEditor, OpenedBeforeTheFirstPrepareItIsTheSameEditor)
{
    std::unique_ptr<TWPluginProcessor> fresh;
    {
        twtest::StdoutCapture quiet;
        fresh = std::make_unique<TWPluginProcessor>();
    }
    twtest::StdoutCapture capture;
    std::unique_ptr<juce::AudioProcessorEditor> early(fresh->createEditor());
    EXPECT_EQ(capture.text(), "");
    auto late = open();
    auto earlyDials = dials(*static_cast<TWPluginEditor*>(early.get()));
    auto lateDials = dials(*static_cast<TWPluginEditor*>(late.get()));
    ASSERT_EQ(earlyDials.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        const TWSlider& a = *earlyDials[i];
        const TWSlider& b = *lateDials[i];
        EXPECT_EQ(a.getMinimum(), b.getMinimum()) << i;
        EXPECT_EQ(a.getMaximum(), b.getMaximum()) << i;
        EXPECT_FLOAT_EQ((float)a.getInterval(), 0.01f) << i;
        EXPECT_EQ(a.getInterval(), b.getInterval()) << i;
        bool enabled = false;
        EXPECT_FLOAT_EQ((float)a.getDoubleClickValue(enabled), 0.5f) << i;
        EXPECT_TRUE(enabled) << i;
    }
    const auto seen = twtest::renderComponent(*early);
    twtest::writeArtifact(seen, "quorvel-editor-before-prepare");
    EXPECT_EQ(twtest::differingPixels(seen, twtest::renderComponent(*late)), 0);
}

TEST_F(ProductEditor, Snapshot)
{
    processor->setParameter(0, 0.25f);
    processor->setParameter(1, 0.8f);
    processor->setParameter(2, 0.5f);
    // Some sound through the reverb, so that the scope has a trace.
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 8; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample(ch, i, 0.3f * std::sin(0.05f * (float)(block * 512 + i)));
        processor->processBlock(buffer, midi);
    }
    auto e = open();
    auto* editor = static_cast<QuorvelEditor*>(e.get());
    // Visible, as in a host window.
    editor->setVisible(true);
    for (int k = 0; k < 2; ++k)
    {
        processor->processBlock(buffer, midi);
        editor->timerCallback();
    }
    const auto image = twtest::renderComponent(*editor);
    ASSERT_EQ(image.getWidth(), 300);
    ASSERT_EQ(image.getHeight(), 96);
    twtest::writeArtifact(image, "quorvel-editor");
    // The scope shows the trace of the sound.
    int strongest = 0;
    for (int y = 48; y < 80; ++y)
        for (int x = 204; x < 284; ++x)
            strongest = std::max(strongest,
                                 twtest::channelDistance(image.getPixelAt(x, y), juce::Colour(0xff1f1e35)));
    EXPECT_GT(strongest, 100);

    // The masthead's bottom row is drawn in the tint, whatever the artwork.
    for (int x : {0, 150, 299})
        EXPECT_EQ(image.getPixelAt(x, 31).getARGB(), 0xffaebfcfu) << x;
    // The scope's background, away from the trace.
    EXPECT_EQ(image.getPixelAt(206, 50).getARGB(), 0xff1f1e35u);
    EXPECT_EQ(image.getPixelAt(282, 78).getARGB(), 0xff1f1e35u);
    // The background gradient between the widgets.
    for (int y : {34, 60, 95})
    {
        const auto expected = juce::Colour(0xffa3b8cc).interpolatedWith(juce::Colour(0xffb6d5f2), y / 96.0f);
        EXPECT_LE(twtest::channelDistance(image.getPixelAt(195, y), expected), 2) << y;
    }
}
} // namespace
