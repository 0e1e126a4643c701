// Buttons, text buttons, labels and separators.
#include "ValueWidgetsTestSupport.h"

#include "tests/support/GuiHarness.h"
#include "widgets/TWButton.h"
#include "widgets/TWLabel.h"
#include "widgets/TWSeparator.h"
#include "widgets/TWTextButton.h"

namespace
{
// A fixture with nothing of its own: each test here runs with what vwtest::WidgetTest sets up, and
// reaches the look-and-feel through lf.
class ButtonLabelTest : public vwtest::WidgetTest
{
};

// Scans every pixel of area and returns the highest alpha found, or 0 for an empty area; the tests
// use it to tell whether anything was drawn there and how opaque it is.
int maxAlphaIn(const juce::Image& image, juce::Rectangle<int> area)
{
    int a = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            a = std::max(a, (int)image.getPixelAt(x, y).getAlpha());
    return a;
}

// Makes a transparent ARGB image of w by h, then fills all of it with c, so every pixel is exactly
// c.
juce::Image solidImage(int w, int h, juce::Colour c)
{
    juce::Image image(juce::Image::ARGB, w, h, true);
    image.clear(image.getBounds(), c);
    return image;
}
} // namespace

// --- Buttons

TEST_F(ButtonLabelTest, ButtonBoxSitsAtTheBottomCentre)
{
    // A new button has an 8 by 8 box, toggles when clicked, and keeps its off and on values, 0 and
    // 1, in its properties.
    TWButton b("b");
    EXPECT_EQ(b.getBoxWidth(), 8.0f);
    EXPECT_EQ(b.getBoxHeight(), 8.0f);
    EXPECT_TRUE(b.getClickingTogglesState());
    EXPECT_EQ((int)b.getProperties()["off_value"], 0);
    EXPECT_EQ((int)b.getProperties()["on_value"], 1);

    // A 14 by 14 box makes the button 16 by 16, with a one-pixel margin on every side of the box.
    b.setBoxSize(14, 14);
    EXPECT_EQ(b.getBounds().getWidth(), 16);
    EXPECT_EQ(b.getBounds().getHeight(), 16);
    EXPECT_EQ(b.getBoxBounds(), juce::Rectangle<int>(1, 1, 14, 14));

    // The box is centred across and sits one pixel above the bottom edge: for 40 by 40, x = (40 -
    // 14) / 2 = 13 and y = 40 - 14 - 1 = 25.
    b.setSize(40, 40);
    EXPECT_EQ(b.getBoxBounds(), juce::Rectangle<int>(13, 25, 14, 14));
    // A narrow button keeps its box arithmetic signed.
    b.setSize(6, 10);
    // For 6 by 10 the same arithmetic gives x = (6 - 14) / 2 = -4 and y = 10 - 14 - 1 = -5, so the
    // box starts outside the button.
    EXPECT_EQ(b.getBoxBounds(), juce::Rectangle<int>(-4, -5, 14, 14));
}

TEST_F(ButtonLabelTest, ButtonColoursFromTheFillColour)
{
    TWButton b("b");
    // Without a fill colour, the off colour comes from the look-and-feel's track colour and the
    // caption colour from its text colour.
    EXPECT_EQ(b.findColour(TWButton::offColourId), lf->findColour(TWLookAndFeel::trackColourId));
    EXPECT_EQ(b.findColour(TWButton::captionColourId), lf->findColour(TWLookAndFeel::textColourId));

    // Full green keeps saturation and brightness; less green brightens and desaturates.
    const juce::Colour green(0x40, 0xff, 0x80);
    b.setFillColour(green);
    const auto on = b.findColour(TWButton::onColourId);
    EXPECT_NEAR(on.getSaturation(), green.getSaturation(), 0.01f);
    EXPECT_NEAR(on.getBrightness(), green.getBrightness(), 0.01f);

    const juce::Colour darkRed(0xff800000);
    // Dark red has saturation 1 and brightness about 0.5, so the on colour should come out with
    // saturation 0.8 and full brightness.
    b.setFillColour(darkRed);
    const auto lit = b.findColour(TWButton::onColourId);
    EXPECT_NEAR(lit.getSaturation(), darkRed.getSaturation() - 0.2f, 0.01f);
    EXPECT_NEAR(lit.getBrightness(), 1.0f, 0.01f);
}

TEST_F(ButtonLabelTest, DisabledButtonDrawsItsCaptionAtOneSixteenthAlpha)
{
    TWButton b("b");
    b.setButtonText("CAPTION");
    b.setColour(TWButton::captionColourId, juce::Colours::white);
    b.setSize(60, 40);
    // With the default 8 by 8 box at the bottom (y = 40 - 8 - 1 = 31), the top 16 rows hold only
    // the caption.
    const juce::Rectangle<int> captionArea(0, 0, 60, 16);

    const auto enabled = twtest::renderComponent(b);
    EXPECT_GE(maxAlphaIn(enabled, captionArea), 250);
    b.setEnabled(false);
    const auto disabled = twtest::renderComponent(b);
    // The disabled caption must still show, but at no more than 17 alpha, where the enabled one
    // reaches at least 250.
    const int caption = maxAlphaIn(disabled, captionArea);
    EXPECT_GT(caption, 0);
    EXPECT_LE(caption, 17); // 0.25 * 0.25 of 255
}

TEST_F(ButtonLabelTest, ButtonToggleHoverAndSplitStyleChangeTheBox)
{
    TWButton b("b");
    b.setFillColour(juce::Colours::red);
    // A width of 15 is odd, so the split box drawn later has no divider column.
    b.setBoxSize(15, 10);
    const auto box = b.getBoxBounds();
    const auto centre = box.getCentre();
    const auto off = twtest::renderComponent(b);
    b.setToggleState(true, juce::dontSendNotification);
    const auto on = twtest::renderComponent(b);
    // Toggling must change the pixel at the box centre by a channel distance of more than 40.
    EXPECT_GT(twtest::channelDistance(off.getPixelAt(centre.x, centre.y), on.getPixelAt(centre.x, centre.y)),
              40);

    // Split style lights the right half when on, the left half when off; an odd width has no divider.
    b.setSplitStyle(true);
    const auto splitOn = twtest::renderComponent(b);
    b.setToggleState(false, juce::dontSendNotification);
    const auto splitOff = twtest::renderComponent(b);
    const int y = centre.y;
    // These sample points lie 3 pixels inside the box's left and right edges, one in each half.
    const int leftX = box.getX() + 3, rightX = box.getRight() - 3;
    // Each half of a split box must match, within 8, the same pixel of the plain box drawn on or
    // off.
    EXPECT_LT(twtest::channelDistance(splitOn.getPixelAt(rightX, y), on.getPixelAt(rightX, y)), 8);
    EXPECT_LT(twtest::channelDistance(splitOn.getPixelAt(leftX, y), off.getPixelAt(leftX, y)), 8);
    EXPECT_LT(twtest::channelDistance(splitOff.getPixelAt(leftX, y), on.getPixelAt(leftX, y)), 8);
    EXPECT_LT(twtest::channelDistance(splitOff.getPixelAt(rightX, y), off.getPixelAt(rightX, y)), 8);
}

TEST_F(ButtonLabelTest, TextButtonRemembersThePressInItsParentsCoordinates)
{
    juce::Component parent;
    parent.setSize(200, 100);
    TWTextButton b("presets");
    parent.addAndMakeVisible(b);
    // The button sits at (30, 40) in its parent, so a press at local (5, 7) is stored as (35, 47).
    b.setBounds(30, 40, 80, 20);
    twtest::MouseDriver mouse(b);
    mouse.down({5.0f, 7.0f});
    EXPECT_EQ(b.getPressX(), 35);
    EXPECT_EQ(b.getPressY(), 47);
    // Releases the press so the driver ends with no mouse button down.
    mouse.up({5.0f, 7.0f});
}

// --- Labels

TEST_F(ButtonLabelTest, LabelIgnoresTheMouseAndCentres)
{
    TWLabel label("l", "text");
    bool self = true, children = true;
    // Both flags come back false: the label lets clicks through to whatever lies below, for itself
    // and for its children.
    label.getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_FALSE(children);
    EXPECT_EQ(label.getJustificationType(), juce::Justification::centred);
    EXPECT_EQ(label.findColour(TWLabel::labelTextColourId), lf->findColour(TWLookAndFeel::textColourId));
    EXPECT_EQ(label.findColour(TWLabel::secondColourId),
              lf->findColour(TWLookAndFeel::backgroundLowColourId));

    // At 30 pixels tall, a 13-point font allows two lines of text and a 40-point font only one.
    label.setSize(100, 30);
    label.setFont(juce::Font(13.0f));
    EXPECT_EQ(label.getMaximumLines(), 2);
    label.setFont(juce::Font(40.0f));
    EXPECT_EQ(label.getMaximumLines(), 1);
}

TEST_F(ButtonLabelTest, DisabledLabelDrawsItsTextAtHalfAlpha)
{
    TWLabel label("l", "HELLO");
    label.setColour(TWLabel::labelTextColourId, juce::Colours::white);
    label.setFont(lf->getFont(0).withHeight(14.0f));
    label.setSize(80, 20);
    const int enabled = maxAlphaIn(twtest::renderComponent(label), label.getLocalBounds());
    label.setEnabled(false);
    const int disabled = maxAlphaIn(twtest::renderComponent(label), label.getLocalBounds());
    EXPECT_GE(enabled, 250);
    // Disabling halves the text's alpha: 255 * 0.5 is about 128.
    EXPECT_NEAR(disabled, 128, 2);
}

TEST_F(ButtonLabelTest, LabelImageModes)
{
    // A 6 x 4 image: white left half, dark grey right half.
    juce::Image art(juce::Image::ARGB, 6, 4, true);
    // Columns 0 to 2 are white and columns 3 to 5 are grey at level 0x40.
    art.clear({0, 0, 3, 4}, juce::Colours::white);
    art.clear({3, 0, 3, 4}, juce::Colour(0xff404040));

    TWLabel label("l", "");
    label.setSize(6, 4);
    label.setImage(art);
    const juce::Colour grey = lf->findColour(TWLookAndFeel::tintColourId);

    // Mode 2 recolours the image against the look-and-feel's tint colour.
    label.setImageMode(2);
    const auto picture = twtest::renderComponent(label);
    const auto& recoloured = label.getRecolouredImage();
    ASSERT_EQ(recoloured.getWidth(), 6);
    EXPECT_EQ(recoloured.getPixelAt(1, 1).getAlpha(), 0); // white turns transparent
    const auto dark = recoloured.getPixelAt(4, 1);
    EXPECT_EQ(dark.getAlpha(), 255);
    // Each channel of the grey becomes 0x40 times the tint's channel, shifted right by 8; a tint
    // red of 200, for example, gives 64 * 200 >> 8 = 50.
    EXPECT_EQ(dark.getRed(), (0x40 * grey.getRed()) >> 8);
    EXPECT_EQ(dark.getGreen(), (0x40 * grey.getGreen()) >> 8);
    EXPECT_EQ(dark.getBlue(), (0x40 * grey.getBlue()) >> 8);
    for (int x = 0; x < 6; ++x) // the bottom row keeps the clear colour
    {
        // In both the recoloured image and the drawn label, every pixel of row 3 equals the tint
        // colour exactly.
        EXPECT_EQ(recoloured.getPixelAt(x, 3), grey);
        EXPECT_EQ(picture.getPixelAt(x, 3), grey);
    }
    EXPECT_EQ(picture.getPixelAt(1, 1).getAlpha(), 0);

    // A source of another size gets a recoloured image of its own size.
    juce::Image bigger(juce::Image::ARGB, 10, 5, true);
    bigger.clear(bigger.getBounds(), juce::Colours::black);
    label.setImage(bigger);
    label.setSize(10, 5);
    // The label is drawn before its recoloured image is checked at the new 10 by 5 size.
    twtest::renderComponent(label);
    EXPECT_EQ(label.getRecolouredImage().getBounds(), juce::Rectangle<int>(0, 0, 10, 5));
    EXPECT_EQ(label.getRecolouredImage().getPixelAt(9, 3).getAlpha(), 255);

    // Mode 1: a mask in the text colour; a transparent image draws nothing. Mode 3 draws no image.
    label.setImage(juce::Image(juce::Image::ARGB, 10, 5, true));
    label.setImageMode(1);
    // An all-transparent source leaves every drawn pixel at alpha 0.
    EXPECT_EQ(maxAlphaIn(twtest::renderComponent(label), label.getLocalBounds()), 0);
    label.setImage(solidImage(10, 5, juce::Colours::white));
    const auto masked = twtest::renderComponent(label);
    // Where the mask is white, the label draws exactly the look-and-feel's text colour.
    EXPECT_EQ(masked.getPixelAt(5, 2), lf->findColour(TWLookAndFeel::textColourId));
    label.setImageMode(3);
    EXPECT_EQ(maxAlphaIn(twtest::renderComponent(label), label.getLocalBounds()), 0);
    label.setImageMode(0);
    // Mode 0 draws the image as it is, so the white source stays white.
    EXPECT_EQ(twtest::renderComponent(label).getPixelAt(5, 2), juce::Colours::white);
}

// --- Separators

TEST_F(ButtonLabelTest, SeparatorDrawsAHorizontalOrVerticalLine)
{
    TWSeparator sep;
    bool self = true, children = true;
    sep.getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    // The expected line is the look-and-feel's separator colour at three quarters of its alpha;
    // the checks allow a channel distance of 1.
    const auto colour = lf->findColour(TWLookAndFeel::separatorLineColourId).withMultipliedAlpha(0.75f);

    // At 300 by 1 the line is horizontal, and both end pixels must hold the colour.
    sep.setSize(300, 1);
    const auto h = twtest::renderComponent(sep);
    EXPECT_LE(twtest::channelDistance(h.getPixelAt(0, 0), colour), 1);
    EXPECT_LE(twtest::channelDistance(h.getPixelAt(299, 0), colour), 1);

    // At 1 by 50 the line is vertical, and the top and bottom pixels must hold it.
    sep.setSize(1, 50);
    const auto v = twtest::renderComponent(sep);
    EXPECT_LE(twtest::channelDistance(v.getPixelAt(0, 0), colour), 1);
    EXPECT_LE(twtest::channelDistance(v.getPixelAt(0, 49), colour), 1);

    sep.setSize(20, 9); // the line runs through the middle row
    const auto mid = twtest::renderComponent(sep);
    // Nine rows put the middle at row 9 / 2 = 4, so row 3 stays empty.
    EXPECT_EQ(mid.getPixelAt(10, 3).getAlpha(), 0);
    EXPECT_LE(twtest::channelDistance(mid.getPixelAt(10, 4), colour), 1);

    // A red line colour set on the separator itself replaces the look-and-feel's, still at 0.75
    // alpha.
    sep.setColour(TWLookAndFeel::separatorLineColourId, juce::Colours::red);
    EXPECT_LE(twtest::channelDistance(twtest::renderComponent(sep).getPixelAt(10, 4),
                                      juce::Colours::red.withAlpha(0.75f)),
              2);
}

// --- Pictures

TEST_F(ButtonLabelTest, ButtonsAndLabelsArtifact)
{
    juce::Image picture(juce::Image::ARGB, 420, 150, true);
    juce::Graphics g(picture);
    g.fillAll(lf->findColour(TWLookAndFeel::backgroundLowColourId));
    // Saves the graphics state, moves the origin and paints the component with its children; the
    // state comes back at the end of the scope, so the origins of successive calls don't add up.
    auto drawAt = [&g](juce::Component& c, int x, int y)
    {
        juce::Graphics::ScopedSaveState save(g);
        g.setOrigin(x, y);
        c.paintEntireComponent(g, true);
    };

    int x = 4;
    const juce::Colour fills[] = {lf->findColour(TWLookAndFeel::accentYellowColourId),
                                  juce::Colour(0xff8dbdd9), juce::Colours::red};
    // Eight 48-pixel buttons placed 50 pixels apart: 3 is disabled, 4 and 5 are split (5 with an
    // odd box width), 6 and 7 carry an image, odd ones are on, and the fills cycle through three
    // colours.
    for (int i = 0; i < 8; ++i)
    {
        TWButton b("b");
        b.setButtonText(i == 3 ? "disabled" : (i >= 4 && i < 6 ? "split" : (i >= 6 ? "image" : "button")));
        b.setFillColour(fills[i % 3]);
        b.setBoxSize(i == 5 ? 15 : 14, 10);
        b.setSize(48, 30);
        b.setToggleState(i % 2 == 1, juce::dontSendNotification);
        b.setEnabled(i != 3);
        b.setSplitStyle(i == 4 || i == 5);
        if (i >= 6)
        {
            juce::Image mask(juce::Image::ARGB, 48, 30, true);
            juce::Graphics mg(mask);
            mg.setColour(juce::Colours::white);
            // A white circle 12 pixels across at (18, 18), reaching the button's bottom edge.
            mg.fillEllipse(18.0f, 18.0f, 12.0f, 12.0f);
            b.setImage(mask);
        }
        drawAt(b, x, 4);
        x += 50;
    }

    // The label art is dark text on white; the mask art is white text on transparent.
    juce::Image art(juce::Image::ARGB, 120, 32, true);
    {
        juce::Graphics ag(art);
        ag.fillAll(juce::Colours::white);
        ag.setColour(juce::Colour(0xff202020));
        ag.setFont(lf->getFont(0).withHeight(22.0f));
        ag.drawText("Label", 0, 0, 120, 32, juce::Justification::centred);
    }
    juce::Image maskArt(juce::Image::ARGB, 120, 32, true);
    {
        juce::Graphics mg(maskArt);
        mg.setColour(juce::Colours::white);
        mg.setFont(lf->getFont(0).withHeight(22.0f));
        mg.drawText("Mask", 0, 0, 120, 32, juce::Justification::centred);
    }
    // One label for each of modes 0 to 2, 136 pixels apart; only mode 1 gets the mask art.
    for (int mode = 0; mode < 3; ++mode)
    {
        TWLabel label("l", mode == 0 ? "plain" : (mode == 1 ? "mask" : "recoloured"));
        label.setFont(lf->getFont(1));
        label.setJustification(juce::Justification::bottomLeft);
        label.setSize(120, 32);
        label.setImage(mode == 1 ? maskArt : art);
        label.setImageMode(mode);
        drawAt(label, 4 + mode * 136, 44);
    }
    // A caption long enough for two lines, drawn beside a disabled label, shows wrapping and the
    // dimmed text.
    TWLabel caption("c", "a caption on two lines of text");
    caption.setFont(lf->getFont(1));
    caption.setSize(80, 30);
    drawAt(caption, 4, 84);
    TWLabel off("c", "disabled");
    off.setFont(lf->getFont(1));
    off.setSize(80, 30);
    off.setEnabled(false);
    drawAt(off, 90, 84);

    TWSeparator line;
    line.setSize(300, 1);
    drawAt(line, 4, 124);
    TWSeparator vertical;
    vertical.setSize(1, 40);
    drawAt(vertical, 330, 84);
    // The test passes only if writeArtifact returns a non-empty result.
    EXPECT_FALSE(twtest::writeArtifact(picture, "value-widgets-buttons-labels").empty());
}
