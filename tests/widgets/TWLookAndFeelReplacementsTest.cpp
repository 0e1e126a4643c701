// The look-and-feel's drawing of the library's stock components, rendered into images.
#include "tests/support/GuiHarness.h"
#include "widgets/TWLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
// White background for most renders, also the reference for untouched pixels.
const juce::Colour paper(0xffffffff);

// Sets theme colours for one test and puts the previous ones back afterwards (the instance is shared).
class ThemeColours
{
public:
    // Saves each listed colour before overwriting it on the shared instance; the destructor writes
    // the saved ones back when the test's scope ends.
    explicit ThemeColours(std::initializer_list<std::pair<int, juce::Colour>> colours)
    {
        auto* laf = TWLookAndFeel::getInstance();
        for (const auto& c : colours)
        {
            saved.push_back({c.first, laf->findColour(c.first)});
            laf->setColour(c.first, c.second);
        }
    }
    ~ThemeColours()
    {
        for (const auto& c : saved)
            TWLookAndFeel::getInstance()->setColour(c.first, c.second);
    }

private:
    // Original colour of each overridden id.
    std::vector<std::pair<int, juce::Colour>> saved;
};

// Draws one active, unticked popup-menu item without shortcut, submenu or icon across the whole
// image.
juce::Image renderItem(int width, int height, bool separator, bool highlighted, const juce::String& text,
                       juce::Colour background = paper)
{
    return twtest::renderDrawing(width, height, background,
                                 [&](juce::Graphics& g)
                                 {
                                     TWLookAndFeel::getInstance()->drawPopupMenuItem(
                                         g, {0, 0, width, height}, separator, true, highlighted, false, false,
                                         text, {}, nullptr, nullptr);
                                 });
}

// Counts pixels whose channel distance from the colour exceeds the tolerance; 0 means the image is
// that colour throughout.
int countPixelsUnlike(const juce::Image& image, juce::Colour colour, int tolerance = 0)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += twtest::channelDistance(image.getPixelAt(x, y), colour) > tolerance ? 1 : 0;
    return n;
}
} // namespace

TEST(LookAndFeelPopupMenu, BackgroundRunsFromHighThemeColourAtTopToLowAtBottom)
{
    const juce::Colour high(0xff20c040), low(0xff4020e0);
    ThemeColours theme{{TWLookAndFeel::backgroundHighColourId, high},
                       {TWLookAndFeel::backgroundLowColourId, low}};
    const auto image = twtest::renderDrawing(
        80, 120, paper,
        [](juce::Graphics& g) { TWLookAndFeel::getInstance()->drawPopupMenuBackground(g, 80, 120); });

    // Tolerances of 2 and 3 allow for rounding in the gradient; row 119 is the last, closest to
    // the low colour.
    for (int x : {0, 40, 79})
    {
        // No border: the edge pixels carry the gradient too.
        EXPECT_LE(twtest::channelDistance(image.getPixelAt(x, 0), high), 2) << x;
        EXPECT_LE(twtest::channelDistance(image.getPixelAt(x, 119), low), 3) << x;
    }
    const auto middle = image.getPixelAt(40, 60);
    // Row 60 of 120 is halfway down, so the middle pixel should be close to an even blend.
    EXPECT_LE(twtest::channelDistance(middle, high.interpolatedWith(low, 0.5f)), 3);
}

TEST(LookAndFeelPopupMenu, SeparatorDrawsTwoLinesAndNoText)
{
    const juce::Colour line(0xff0000ff), shade(0xffff0000);
    ThemeColours theme{{TWLookAndFeel::highlightColourId, line}, {TWLookAndFeel::tintColourId, shade}};
    const auto image = renderItem(100, 12, true, false, "Never shown");

    // Row 6 in the line colour, row 7 the shade at half alpha; the line stops 5 pixels from each end.
    for (int x = 6; x < 94; ++x)
    {
        EXPECT_EQ(image.getPixelAt(x, 6), line) << x;
        EXPECT_LE(twtest::channelDistance(image.getPixelAt(x, 7), paper.overlaidWith(shade.withAlpha(0.5f))),
                  2)
            << x;
    }
    EXPECT_EQ(image.getPixelAt(3, 6), paper);
    EXPECT_EQ(image.getPixelAt(96, 6), paper);
    // Nothing else: every pixel off those two rows is untouched.
    const auto rest = image.getClippedImage({0, 0, 100, 6}).createCopy();
    const auto below = image.getClippedImage({0, 8, 100, 4}).createCopy();
    EXPECT_EQ(countPixelsUnlike(rest, paper), 0);
    EXPECT_EQ(countPixelsUnlike(below, paper), 0);
}

TEST(LookAndFeelPopupMenu, ItemTextUsesHighlightThemeUnlessHighlighted)
{
    // Pure primaries: any text pixel of the wrong colour shows up in a channel that should stay empty.
    const juce::Colour text(0xff00ff00), highlightedText(0xffff0000), highlightFill(0xff000000);
    ThemeColours theme{{TWLookAndFeel::highlightColourId, text},
                       {TWLookAndFeel::tintColourId, highlightedText},
                       {TWLookAndFeel::trackDarkColourId, highlightFill}};

    struct Case
    {
        bool highlighted;
        juce::Colour background, expectedInk;
    };
    // The plain item is drawn on black; the highlighted one on white paper, so its blue-channel
    // check also proves the black highlight fill covers the whole item.
    for (const auto& c : {Case{false, juce::Colours::black, text}, Case{true, paper, highlightedText}})
    {
        const auto image = renderItem(140, 20, false, c.highlighted, "Highlighted Item", c.background);
        int strongest = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt(x, y);
                // Each pixel is a blend of the fill (black) and the ink.
                const int ink = c.expectedInk == text ? p.getGreen() : p.getRed();
                const int other = c.expectedInk == text ? p.getRed() : p.getGreen();
                EXPECT_EQ(other, 0) << x << "," << y;
                EXPECT_EQ(p.getBlue(), 0) << x << "," << y;
                strongest = std::max(strongest, ink);
            }
        // A strong channel value shows the text was really drawn in that colour.
        EXPECT_GT(strongest, 200) << c.highlighted;
    }
}

TEST(LookAndFeelPopupMenu, IdealSizeMeasuresSeparatorsLikeItems)
{
    auto* laf = TWLookAndFeel::getInstance();
    int w = 0, h = 0, sw = 0, sh = 0;
    laf->getIdealPopupMenuItemSize("Preset", false, 0, w, h);
    laf->getIdealPopupMenuItemSize("Preset", true, 0, sw, sh);
    EXPECT_EQ(h, 16); // 12-pixel font x 1.3
    EXPECT_EQ(w, juce::Font(12.0f).getStringWidth("Preset") + 32);
    EXPECT_EQ(sw, w);
    EXPECT_EQ(sh, h);
    // An explicit standard height of 22 is used for the separator as given.
    laf->getIdealPopupMenuItemSize("Preset", true, 22, sw, sh);
    EXPECT_EQ(sh, 22);
}

TEST(LookAndFeelTooltip, IsTextSizePlus14By10AndFourPixelsTallerThanTheLibrarys)
{
    auto* laf = TWLookAndFeel::getInstance();
    juce::LookAndFeel_V2 plain;
    const juce::Rectangle<int> screen(0, 0, 2000, 2000);
    for (const juce::String text : {"Dry level", "A much longer tooltip text that the layout may well break"})
    {
        juce::AttributedString s;
        s.setJustification(juce::Justification::centred);
        s.append(text, juce::Font(13.0f, juce::Font::bold));
        juce::TextLayout layout;
        // The expected size is rebuilt from a bold 13-point centred layout balanced at 400 pixels,
        // plus 14 in width and 10 in height, truncated to int.
        layout.createLayoutWithBalancedLineLengths(s, 400.0f);

        int w = 0, h = 0;
        laf->getTooltipSize(text, w, h);
        EXPECT_EQ(w, (int)(layout.getWidth() + 14.0f)) << text;
        EXPECT_EQ(h, (int)(layout.getHeight() + 10.0f)) << text;

        const auto ours = laf->getTooltipBounds(text, {100, 100}, screen);
        const auto library = plain.getTooltipBounds(text, {100, 100}, screen);
        EXPECT_EQ(ours.getWidth(), w);
        EXPECT_EQ(ours.getHeight(), h);
        EXPECT_EQ(ours.getWidth(), library.getWidth());
        // The bounds keep the library's width and add 4 pixels of height.
        EXPECT_EQ(ours.getHeight(), library.getHeight() + 4);
    }
}

TEST(LookAndFeelTooltip, DrawsBackgroundOutlineAndText)
{
    const juce::Colour back(0xffffffc0), outline(0xff0000ff), ink(0xffff0000);
    ThemeColours theme{{juce::TooltipWindow::backgroundColourId, back},
                       {juce::TooltipWindow::outlineColourId, outline},
                       {juce::TooltipWindow::textColourId, ink}};
    auto* laf = TWLookAndFeel::getInstance();
    int w = 0, h = 0;
    laf->getTooltipSize("Wet", w, h);
    const auto image =
        twtest::renderDrawing(w, h, paper, [&](juce::Graphics& g) { laf->drawTooltip(g, "Wet", w, h); });
    // The one-pixel outline is checked at each corner and at the middle of the top edge.
    for (const auto& p : {juce::Point<int>(0, 0), {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}, {w / 2, 0}})
        EXPECT_EQ(image.getPixelAt(p.x, p.y), outline) << p.toString();
    EXPECT_EQ(image.getPixelAt(2, 2), back);
    int inked = 0;
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x)
            inked += twtest::channelDistance(image.getPixelAt(x, y), ink) < 40 ? 1 : 0;
    // More than five inner pixels close to the ink show the text is drawn.
    EXPECT_GT(inked, 5);
}

TEST(LookAndFeelButtons, TextButtonTextKeepsOffColourWhenOnAndFadesWhenDisabled)
{
    auto* laf = TWLookAndFeel::getInstance();
    juce::TextButton button("Freeze");
    button.setLookAndFeel(laf);
    button.setSize(80, 24);
    button.setColour(juce::TextButton::textColourOffId, juce::Colour(0xffff0000));
    button.setColour(juce::TextButton::textColourOnId, juce::Colour(0xff00ff00));
    button.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff000000));
    button.setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xff000000));
    button.setToggleState(true, juce::dontSendNotification);

    // Largest amount by which green exceeds red; near 0 means no on-colour text appears.
    const auto greenest = [](const juce::Image& image)
    {
        int most = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt(x, y);
                most = std::max(most, p.getGreen() - p.getRed());
            }
        return most;
    };
    // Largest amount by which red exceeds both other channels, a measure of the off-colour text.
    const auto redness = [](const juce::Image& image)
    {
        int most = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt(x, y);
                most = std::max(most, p.getRed() - std::max(p.getGreen(), p.getBlue()));
            }
        return most;
    };

    const auto on = twtest::renderComponent(button, 1.0f, juce::Colours::black);
    // With both fills black and the button toggled on, the text still uses the red off colour,
    // never the green on colour.
    EXPECT_LT(greenest(on), 10);
    const int enabledRed = redness(on);
    EXPECT_GT(enabledRed, 150);

    button.setEnabled(false);
    const auto disabled = twtest::renderComponent(button, 1.0f, juce::Colours::black);
    // Disabling must at least halve the red text's strength.
    EXPECT_LT(redness(disabled), enabledRed / 2);
    // Detaches the shared look-and-feel before the button is destroyed.
    button.setLookAndFeel(nullptr);
}

TEST(LookAndFeelWindows, ResizableWindowBorderDrawsNothing)
{
    juce::ResizableWindow window("w", false);
    const auto image = twtest::renderDrawing(60, 40, juce::Colours::transparentBlack,
                                             [&](juce::Graphics& g) {
                                                 TWLookAndFeel::getInstance()->drawResizableWindowBorder(
                                                     g, 60, 40, juce::BorderSize<int>(4), window);
                                             });
    // Over a transparent image every pixel must stay transparent.
    EXPECT_EQ(countPixelsUnlike(image, juce::Colours::transparentBlack), 0);
}

// Everything side by side, for people to look at.
TEST(LookAndFeelGallery, WritesGalleryPicture)
{
    // Renders a pop-up menu, tooltip, menu bar, buttons, a combo box, file browser rows and tick
    // boxes into one image; only the file's existence is checked.
    auto* laf = TWLookAndFeel::getInstance();
    const int width = 520, height = 330;
    juce::TextButton text("Text button"), left("Left"), right("Right");
    juce::ToggleButton toggleOn("Toggle on"), toggleOff("Toggle off");
    juce::ComboBox combo;
    combo.addItem("12-equal", 1);
    combo.setSelectedId(1, juce::dontSendNotification);
    for (juce::Component* c :
         std::initializer_list<juce::Component*>{&text, &left, &right, &toggleOn, &toggleOff, &combo})
        c->setLookAndFeel(laf);
    text.setSize(110, 24);
    left.setSize(55, 24);
    right.setSize(55, 24);
    left.setConnectedEdges(juce::Button::ConnectedOnRight);
    right.setConnectedEdges(juce::Button::ConnectedOnLeft);
    right.setToggleState(true, juce::dontSendNotification);
    toggleOn.setSize(120, 24);
    toggleOn.setToggleState(true, juce::dontSendNotification);
    toggleOff.setSize(120, 24);
    combo.setSize(140, 24);

    const auto image = twtest::renderDrawing(
        width, height, juce::Colour(0xffd8d8d8),
        [&](juce::Graphics& g)
        {
            // A pop-up menu: background and items of every kind.
            {
                juce::Graphics::ScopedSaveState s(g);
                g.setOrigin(10, 10);
                const int menuWidth = 180;
                // Six 18-pixel rows plus 4 pixels above and below give 6 x 18 + 8 = 116.
                laf->drawPopupMenuBackground(g, menuWidth, 6 * 18 + 8);
                int y = 4;
                // Draws one row at the current y and moves y down 18 for the next.
                const auto item = [&](bool separator, bool active, bool highlighted, bool ticked, bool sub,
                                      const juce::String& t, const juce::String& shortcut)
                {
                    laf->drawPopupMenuItem(g, {0, y, menuWidth, 18}, separator, active, highlighted, ticked,
                                           sub, t, shortcut, nullptr, nullptr);
                    y += 18;
                };
                item(false, true, false, false, false, "Copy", "Ctrl+C");
                item(false, true, true, false, false, "Paste (highlighted)", {});
                item(true, true, false, false, false, {}, {});
                item(false, true, false, true, false, "Ticked preset", {});
                item(false, true, false, false, true, "Factory", {});
                item(false, false, false, false, false, "Inactive", {});
            }
            // Tooltip.
            {
                juce::Graphics::ScopedSaveState s(g);
                int w = 0, h = 0;
                laf->getTooltipSize("Wet level: 0.5", w, h);
                g.setOrigin(10, 150);
                g.reduceClipRegion(0, 0, w, h); // the tooltip fills its whole window
                laf->drawTooltip(g, "Wet level: 0.5", w, h);
            }
            // Menu bar background.
            {
                juce::Graphics::ScopedSaveState s(g);
                juce::MenuBarComponent bar;
                bar.setLookAndFeel(laf);
                g.setOrigin(10, 190);
                g.reduceClipRegion(0, 0, 180, 20);
                laf->drawMenuBarBackground(g, 180, 20, false, bar);
                // Detaches the look-and-feel before the local menu bar is destroyed at the end of
                // the block.
                bar.setLookAndFeel(nullptr);
            }
            // Buttons and a combo box.
            const auto place = [&](juce::Component& c, int x, int y)
            { g.drawImageAt(twtest::renderComponent(c), x, y); };
            // Each component is rendered on its own and copied into the gallery at the given
            // position.
            place(text, 210, 10);
            place(left, 330, 10);
            place(right, 385, 10);
            place(toggleOn, 210, 44);
            place(toggleOff, 340, 44);
            place(combo, 210, 78);
            // File browser rows: narrow, wide with size and time, selected directory.
            {
                juce::Graphics::ScopedSaveState s(g);
                g.setOrigin(10, 230);
                laf->drawFileBrowserRow(g, 240, 22, "Hall.aupreset", nullptr, "2 KB", "today", false, false);
                // setOrigin moves relative to the current origin, so each call places the next row
                // 24 pixels lower.
                g.setOrigin(0, 24);
                laf->drawFileBrowserRow(g, 500, 22, "Plate.aupreset", nullptr, "3 KB", "yesterday", false,
                                        false);
                g.setOrigin(0, 24);
                g.reduceClipRegion(0, 0, 240, 22);
                // The third row is clipped to 240 by 22 and drawn as a selected directory.
                laf->drawFileBrowserRow(g, 240, 22, "Factory", nullptr, {}, {}, true, true);
            }
            // Tick boxes on whole pixels.
            laf->drawTickBox(g, text, 210, 120, 20, 20, true, true, false, false);
            // The first two boxes are ticked, enabled then disabled; the third is unticked,
            // enabled and highlighted.
            laf->drawTickBox(g, text, 240, 120, 20, 20, true, false, false, false);
            laf->drawTickBox(g, text, 270, 120, 20, 20, false, true, true, false);
        });
    // Every component is detached from the shared look-and-feel before it goes out of scope.
    for (juce::Component* c :
         std::initializer_list<juce::Component*>{&text, &left, &right, &toggleOn, &toggleOff, &combo})
        c->setLookAndFeel(nullptr);

    const auto path = twtest::writeArtifact(image, "laf_replacements_gallery");
    EXPECT_TRUE(juce::File(path).existsAsFile());
}
