// The single look-and-feel: lifetime, fonts, colour ids and flags.
#include "widgets/TWLookAndFeel.h"

#include "tests/support/GuiHarness.h"
#include "widgets/TWButton.h"
#include "widgets/TWLabel.h"
#include "widgets/TWMultiSlider.h"
#include "widgets/TWSlider.h"

#include <gtest/gtest.h>

namespace
{
// A freshly constructed instance, whatever earlier tests did to the shared one.
TWLookAndFeel* freshInstance()
{
    // Deleting the shared instance makes the next getInstance build a new one, so each test using
    // this starts from constructor defaults (animation off, constructor colours) rather than state
    // changed by earlier tests.
    delete TWLookAndFeel::getInstance();
    return TWLookAndFeel::getInstance();
}

// A dial, a linear slider, a button off and one on, a label and a multi-slider on one panel.
struct WidgetShelf
{
    // Built once under whatever default look-and-feel is installed at that moment; the test
    // comparing two shelves depends on this.
    WidgetShelf()
    {
        dial.setStyle(TWSlider::rotary);
        // The dial diameter is set by hand rather than taken from dialDiameters, so both shelves
        // draw their dial the same size whatever the current default.
        dial.dialDiameter = 35.0f;
        dial.setDrawName(true);
        for (auto* s : {&dial, &slider})
        {
            // Passing false as the third setValue argument sets the value without a notification,
            // so building the shelf triggers no callbacks.
            s->setRange(0, 1, 0.01);
            s->setValue(0.3, 0, false);
        }
        // Toggled without notification so only the drawn state differs between the two buttons.
        on.setToggleState(true, juce::dontSendNotification);
        multi.setNumSliders(6);
        // The six values run 0, 0.15, 0.30, 0.45, 0.60, 0.75, which gives the multi-slider a
        // visible staircase in the rendered panel.
        for (int i = 0; i < 6; ++i)
            multi.setSliderValue(0.15 * i, i, false, false);
        panel.setSize(300, 60);
        // Every rectangle fits inside the 300 by 60 panel; the rightmost, the multi-slider, ends
        // at x 225 + 70 = 295.
        const std::pair<juce::Component*, juce::Rectangle<int>> places[] = {
            {&dial, {0, 0, 51, 51}},  {&slider, {56, 0, 90, 40}}, {&off, {150, 20, 32, 26}},
            {&on, {185, 20, 32, 26}}, {&label, {150, 0, 64, 16}}, {&multi, {225, 4, 70, 50}}};
        for (const auto& [widget, bounds] : places)
        {
            panel.addAndMakeVisible(widget);
            widget->setBounds(bounds);
        }
    }

    // Declared first, so it is destroyed after the widgets, and each widget leaves the panel as it
    // is destroyed.
    juce::Component panel;
    TWSlider dial{"dial"};
    TWSlider slider{"slider"};
    TWButton off{"off"};
    TWButton on{"on"};
    TWLabel label{{}, "label"};
    TWMultiSlider multi{{}};
};
} // namespace

// Covers the singleton's lifetime: the same pointer on repeated calls, and after deletion a new
// object with default flags.
TEST(TWLookAndFeel, IsOneInstanceUntilDeletedThenANewOne)
{
    auto* first = TWLookAndFeel::getInstance();
    EXPECT_EQ(TWLookAndFeel::getInstance(), first);
    // Animation is switched on before deletion so that getAnimate returning false afterwards shows
    // the new instance does not carry over the old one's state.
    first->setAnimate(true);
    juce::LookAndFeel::setDefaultLookAndFeel(first);
    delete first;
    // Deleting the installed default hands the library back its own.
    EXPECT_EQ(dynamic_cast<TWLookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    auto* second = TWLookAndFeel::getInstance();
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->getAnimate());
    // Font 1 of the new instance is checked by typeface name, which confirms the embedded typeface
    // is loaded again after a rebuild.
    EXPECT_EQ(second->getFont(1).getTypefacePtr()->getName(), "TessaroSans");
}

TEST(TWLookAndFeel, FlagsStartWithNumbersOnAndAnimationOff)
{
    auto* laf = freshInstance();
    EXPECT_TRUE(laf->getDrawNumbers());
    EXPECT_FALSE(laf->getAnimate());
    laf->setDrawNumbers(false);
    laf->setAnimate(true);
    EXPECT_FALSE(laf->getDrawNumbers());
    EXPECT_TRUE(laf->getAnimate());
}

TEST(TWLookAndFeel, FontTableUsesBothCutsWithTheirMetrics)
{
    auto* laf = freshInstance();
    struct Row
    {
        int index;
        float ascent; // of the typeface: 0.8194 for A, 0.8130 for the narrow B
        float height, kerning;
    };
    // Indices 1, 4 and 5 use the narrow cut (ascent 0.8130); 0, 2 and 3 use the regular cut
    // (ascent 0.8194).
    const Row rows[] = {{0, 0.8194f, 13.0f, 0.0f}, {1, 0.8130f, 13.25f, 0.04f}, {2, 0.8194f, 11.5f, 0.1f},
                        {3, 0.8194f, 11.5f, 0.0f}, {4, 0.8130f, 18.0f, 0.0f},   {5, 0.8130f, 11.25f, 0.05f}};
    for (auto& r : rows)
    {
        const auto& font = laf->getFont(r.index);
        EXPECT_NEAR(font.getTypefacePtr()->getAscent(), r.ascent, 1e-4) << r.index;
        EXPECT_FLOAT_EQ(font.getHeight(), r.height) << r.index;
        EXPECT_FLOAT_EQ(font.getExtraKerningFactor(), r.kerning) << r.index;
        EXPECT_FLOAT_EQ(font.getHorizontalScale(), 1.0f) << r.index;
        EXPECT_FALSE(font.isBold() || font.isItalic()) << r.index;
    }
    // Pointer equality shows that fonts of the same cut share one typeface object rather than each
    // holding a copy.
    EXPECT_EQ(laf->getFont(1).getTypefacePtr(), laf->getFont(4).getTypefacePtr());
    EXPECT_EQ(laf->getFont(0).getTypefacePtr(), laf->getFont(3).getTypefacePtr());
    EXPECT_NE(laf->getFont(0).getTypefacePtr(), laf->getFont(1).getTypefacePtr());
    // The narrow cut measures about 0.87 of the regular one.
    const float a =
        juce::Font(laf->getFont(0).getTypefacePtr()).withHeight(20.0f).getStringWidthFloat("dry mix");
    const float b =
        juce::Font(laf->getFont(1).getTypefacePtr()).withHeight(20.0f).getStringWidthFloat("dry mix");
    EXPECT_NEAR(b / a, 0.87f, 0.01f);
    // Out-of-range indices fall back to font 0.
    for (int n : {-1, 6, 1000})
        EXPECT_EQ(&laf->getFont(n), &laf->getFont(0)) << n;
}

TEST(TWLookAndFeel, ColourIdsAfterConstruction)
{
    auto* laf = freshInstance();
    // This id is expected to hold the library's own default for another id, so its value comes
    // from a LookAndFeel_V2 rather than a literal.
    const juce::LookAndFeel_V2 libraryDefaults;
    struct Id
    {
        int id;
        juce::uint32 argb;
    };
    const Id ids[] = {
        // Theme.
        {0x10a0001, 0xff262626},
        {0x10a0002, 0xeeeeeeee},
        {0x10a0003, 0xcc666666},
        {0x10a0004, 0xffa6a6a6},
        {0x10a0005, 0xff8c8c8c},
        {0x10a0006, 0xff1a1a1a},
        {0x10a0007, 0xff0d0d0d},
        {0x10a0008, 0xffc0c0bc},
        {0x10a0009, 0xffe6e6e6},
        {0x10a000a, 0xffb2b2b2},
        {0x10a000b, 0xff5a5a5a},
        {0x10a000c, 0xff6d6d6d},
        {0x10a000d, 0xff5f5f5f},
        {0x10a000e, 0xff515151},
        {0x10a000f, 0xffd9d9d9},
        {0x10a0010, 0xff06004c},
        // Accents.
        {0x10a002b, 0xffeb6068},
        {0x10a002d, 0xffe69263},
        {0x10a002e, 0xffe0dc70},
        {0x10a002f, 0xffa4d67c},
        {0x10a0030, 0xff83cc8e},
        {0x10a0031, 0xff79d1bc},
        {0x10a0032, 0xff62aed9},
        {0x10a0033, 0xff8085f2},
        {0x10a0034, 0xffa27af5},
        {0x10a0035, 0xffeb6ae5},
        {0x10a0036, 0xffc3ccd9},
        {0x10a0037, 0xffc3ccd9},
        {0x10a0038, 0xff676c73},
        {0x10a0039, 0xffccb48f},
        {0x10a003a, 0xffa68f6c},
        // The library's widgets and ours.
        {0x1000100, 0xeeeeeeee},
        {0x1000101, 0xcc666666},
        {0x1000102, 0xff000000},
        {0x1000103, 0xff000000},
        {0x1002810, libraryDefaults.findColour(0x1000c00).getARGB()},
        {0x1000400, 0xff335599},
        {0x1000300, 0xff000000},
        {0x1001900, 0x99ffffff},
        {0x1001a00, 0xb2008000}, // alpha 0.7 of 255, rounded by the library to 178
        {0x1000700, 0xffeef5f8},
        {0x1000900, 0xbfa4c2ce},
        {0x1000800, 0xff000000},
        {0x1000206, 0xeeeeeeee},
        {0x1008900, 0x00ffffff},
        {0x1008a00, 0xff06004c},
    };
    for (auto& i : ids)
    {
        // isColourSpecified confirms that each id is set explicitly on the instance rather than
        // merely resolving to a fallback.
        EXPECT_TRUE(laf->isColourSpecified(i.id)) << std::hex << i.id;
        EXPECT_EQ(laf->findColour(i.id).getARGB(), i.argb) << std::hex << i.id;
    }
    // An id that falls inside the accent range is deliberately left unset.
    EXPECT_FALSE(laf->isColourSpecified(0x10a002c));
}

TEST(TWLookAndFeel, ComponentsFindTheThemeThroughTheInstance)
{
    // No fresh instance is requested here; the colour is overwritten, so the result does not
    // depend on what earlier tests left.
    auto* laf = TWLookAndFeel::getInstance();
    laf->setColour(TWLookAndFeel::textColourId, juce::Colour(0xff332d80));
    juce::Component widget;
    widget.setLookAndFeel(laf);
    EXPECT_EQ(widget.findColour(TWLookAndFeel::textColourId).getARGB(), 0xff332d80u);
    // The widget is detached before the instance is deleted, so the look-and-feel is no longer in
    // use when it is destroyed; the deletion also gives later tests a new instance.
    widget.setLookAndFeel(nullptr);
    delete laf;
}

TEST(TWLookAndFeel, WidgetsMadeBeforeItIsInstalledTakeTheTheme)
{
    // Passing null reinstalls the library's own default, so the first shelf is built without the
    // theme.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr); // the library's own
    WidgetShelf before;
    auto* laf = TWLookAndFeel::getInstance();
    juce::LookAndFeel::setDefaultLookAndFeel(laf);
    WidgetShelf after;

    // A button's off colour follows the theme's track colour.
    EXPECT_EQ(after.off.findColour(TWButton::offColourId), laf->findColour(TWLookAndFeel::trackColourId));
    // The dial's track colours are plain members; they match whether the dial was built before or
    // after the theme was installed.
    EXPECT_EQ(before.dial.trackColour, after.dial.trackColour);
    EXPECT_EQ(before.dial.highlightedTrackColour, after.dial.highlightedTrackColour);
    const std::pair<const juce::Component*, const juce::Component*> widgets[] = {
        {&before.off, &after.off}, {&before.label, &after.label}, {&before.multi, &after.multi}};
    const int ids[] = {TWButton::onColourId,
                       TWButton::offColourId,
                       TWButton::captionColourId,
                       TWLabel::labelTextColourId,
                       TWLabel::secondColourId,
                       TWMultiSlider::emptyColourId,
                       TWMultiSlider::hoveredEmptyColourId};
    // Each widget is checked against every id, including ids from other widget classes; a widget
    // that does not define an id still has to resolve it the same way in both shelves.
    for (const auto& [made, reference] : widgets)
        for (int id : ids)
            EXPECT_EQ(made->findColour(id), reference->findColour(id)) << std::hex << id;

    // Painted once it is installed, as the editor paints them, both look the same.
    const auto background = juce::Colour(0xffb6d5f2);
    // Both panels are painted at scale 1 on the same opaque background after installation, so any
    // pixel difference comes from colours captured at construction.
    const auto seen = twtest::renderComponent(before.panel, 1.0f, background);
    const auto expected = twtest::renderComponent(after.panel, 1.0f, background);
    // The image is saved before the comparison, so it remains available for inspection when the
    // assertion fails.
    twtest::writeArtifact(seen, "widgets-made-before-the-look-and-feel");
    EXPECT_EQ(twtest::differingPixels(seen, expected), 0);
}
