// Dial and linear slider drawing: layers, numbers, ticks, layout rectangles; the dial and slider
// galleries for people to look at.
#include "ValueWidgetsTestSupport.h"

#include "tests/support/GuiHarness.h"

namespace
{
// Adds nothing to vwtest::WidgetTest, whose lf member these tests use to turn number drawing on
// and off.
class SliderDrawingTest : public vwtest::WidgetTest
{
};

// Scans every pixel and counts those whose channel distance to the colour is at most the
// tolerance.
int countPixelsNear(const juce::Image& image, juce::Colour colour, int tolerance)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (twtest::channelDistance(image.getPixelAt(x, y), colour) <= tolerance)
                ++n;
    return n;
}

// A knob as the editor makes it: diameter of the size table, d + 16 square, number size 1.
std::unique_ptr<TWSlider> makeKnob(const juce::String& name, int sizeIndex, double value)
{
    auto dial = std::make_unique<TWSlider>(name);
    dial->setStyle(TWSlider::rotary);
    dial->setFillColour(juce::Colour(0xffdadef2));
    dial->setNumberSize(1);
    // sizeIndex must be a valid index into dialDiameters, from 0 to numSizes - 1; the bounds below
    // also use it.
    dial->dialDiameter = (float)TWLookAndFeel::dialDiameters[sizeIndex];
    // The name is drawn only when it is not empty.
    dial->setDrawName(name.isNotEmpty());
    dial->setRange(0, 1, 0.01);
    dial->setValue(value, 0, false);
    const int side = TWLookAndFeel::dialDiameters[sizeIndex] + 16;
    dial->setBounds(0, 0, side, side);
    return dial;
}

// Draws each component at its bounds into one picture.
juce::Image compose(int w, int h, juce::Colour background, const std::vector<juce::Component*>& parts)
{
    juce::Image image(juce::Image::ARGB, w, h, true);
    juce::Graphics g(image);
    g.fillAll(background);
    for (auto* c : parts)
    {
        // The saved state restores the origin and clip after each part, so every component is
        // painted in its own coordinates and clipped to its own bounds.
        juce::Graphics::ScopedSaveState save(g);
        g.setOrigin(c->getPosition());
        g.reduceClipRegion(c->getLocalBounds());
        c->paintEntireComponent(g, true);
    }
    return image;
}
} // namespace

TEST_F(SliderDrawingTest, ProductDialNumberLiesOnlyInsideItsRectangle)
{
    auto dial = vwtest::makeProductDial();
    dial->setValue(0.0, 0, false);
    const auto withNumber = twtest::renderComponent(*dial);
    lf->setDrawNumbers(false);
    const auto withoutNumber = twtest::renderComponent(*dial);
    lf->setDrawNumbers(true);
    const auto again = twtest::renderComponent(*dial);

    // "0.00" in glyph size 1 is 21 x 7 pixels at (25, 37): cx and cy + 1 + t + K, truncated.
    EXPECT_EQ(TWLookAndFeel::formatNumber(0.0f, 1, 2, false, 0), "0.00");
    juce::Rectangle<int> changed;
    // countDifferentPixels reports the bounding box of the differing pixels in changed. More than
    // 20 differing pixels shows that a number was actually drawn.
    EXPECT_GT(vwtest::countDifferentPixels(withNumber, withoutNumber, &changed), 20);
    EXPECT_TRUE(juce::Rectangle<int>(25, 37, 21, 7).contains(changed)) << changed.toString();
    // Turning numbers back on must reproduce the first picture exactly.
    EXPECT_EQ(vwtest::countDifferentPixels(withNumber, again), 0);
}

TEST_F(SliderDrawingTest, NumberPositionFollowsTheDialType)
{
    // Type 0 puts the number left of the centre, type 2 above it; "other" types at the top left.
    auto numberBounds = [this](int type)
    {
        auto dial = vwtest::makeProductDial();
        dial->setDialType(type);
        const auto on = twtest::renderComponent(*dial);
        lf->setDrawNumbers(false);
        const auto off = twtest::renderComponent(*dial);
        lf->setDrawNumbers(true);
        juce::Rectangle<int> r;
        vwtest::countDifferentPixels(on, off, &r);
        return r;
    };
    const int nw = TWLookAndFeel::getNumberWidth(1, 2, false, 1);
    // Type 0 ends the number at x 25 on row 37, the same row as the product dial's number.
    EXPECT_TRUE(juce::Rectangle<int>(25 - nw, 37, nw, 7).contains(numberBounds(0)));
    // Type 2 and 3: cy - H - t - 1 = 33.5 - 7 - 2 - 1.
    EXPECT_TRUE(juce::Rectangle<int>(25 - nw, 23, nw, 7).contains(numberBounds(2)));
    // Type 3 uses the same rows as type 2 but starts at x 25 instead of ending there.
    EXPECT_TRUE(juce::Rectangle<int>(25, 23, nw, 7).contains(numberBounds(3)));
}

TEST_F(SliderDrawingTest, SmallDialsHaveNoTicksLargeOnesDo)
{
    // Renders a rotary dial with no number, so that the only difference between renders is the
    // ticks.
    auto render = [](float diameter, int side, int ticks)
    {
        TWSlider dial("d");
        dial.setStyle(TWSlider::rotary);
        dial.dialDiameter = diameter;
        dial.drawNumber = false;
        dial.setNumTicks(ticks);
        dial.setBounds(0, 0, side, side);
        return twtest::renderComponent(dial);
    };
    // A 16 px dial draws the same pixels with 5 ticks as with none, while a 35 px dial's ticks
    // change pixels.
    EXPECT_EQ(vwtest::countDifferentPixels(render(16.0f, 26, 5), render(16.0f, 26, 0)), 0);
    EXPECT_GT(vwtest::countDifferentPixels(render(35.0f, 51, 5), render(35.0f, 51, 0)), 0);
    // One tick sits at the start angle: the same pixels as the first of two.
    juce::Rectangle<int> one, two;
    vwtest::countDifferentPixels(render(35.0f, 51, 1), render(35.0f, 51, 0), &one);
    vwtest::countDifferentPixels(render(35.0f, 51, 2), render(35.0f, 51, 0), &two);
    EXPECT_FALSE(one.isEmpty());
    EXPECT_LT(one.getRight(), 25); // start angle 1.25 pi: lower left
    // The two-tick rectangle contains the one-tick rectangle, so the single tick is drawn where
    // the first of two ticks goes.
    EXPECT_TRUE(two.contains(one));
}

TEST_F(SliderDrawingTest, NarrowDialIsCentredAtHalfItsHeight)
{
    TWSlider dial("d");
    dial.dialDiameter = 16.0f;
    // Across these three boxes x is floor(width / 2) + 0.5: 13.5, 13.5 and 12.5. y is half the
    // height in the 26 and 31 high boxes (13 and 15), but 32.5 in the 27 by 40 box.
    EXPECT_EQ(dial.getDialCentre({0, 0, 26, 26}), juce::Point<float>(13.5f, 13.0f));
    EXPECT_EQ(dial.getDialCentre({0, 0, 27, 40}), juce::Point<float>(13.5f, 32.5f));
    EXPECT_EQ(dial.getDialCentre({0, 0, 25, 31}), juce::Point<float>(12.5f, 15.0f));
}

TEST_F(SliderDrawingTest, BipolarDialAtZeroHasAnEmptyFilledSpan)
{
    // Builds a product dial over the range -1 to 1 with no number, so counted pixels come only
    // from the arc fill.
    auto render = [](bool bipolar, double value)
    {
        auto dial = vwtest::makeProductDial();
        dial->setRange(-1, 1, 0.01);
        dial->bipolar = bipolar;
        dial->drawNumber = false;
        dial->setValue(value, 0, false);
        return twtest::renderComponent(*dial);
    };
    const juce::Colour filled = vwtest::makeProductDial()->darkColour;
    // At zero a bipolar dial's fill runs from zero to zero, so no pixel is within 1 of darkColour;
    // plus and minus 0.5 each fill more than 30 pixels.
    EXPECT_EQ(countPixelsNear(render(true, 0.0), filled, 1), 0);
    EXPECT_GT(countPixelsNear(render(true, 0.5), filled, 1), 30);
    EXPECT_GT(countPixelsNear(render(true, -0.5), filled, 1), 30);
    // Unipolar, the span runs from the start of the arc, so the same value fills half of it.
    EXPECT_GT(countPixelsNear(render(false, 0.0), filled, 1), 100);
}

TEST_F(SliderDrawingTest, ResizeAfterThePaintRedrawsEveryLayer)
{
    auto dial = vwtest::makeProductDial();
    dial->setNumTicks(5);
    dial->setQuarterTicks(true);
    // The first paint happens at the original size. The later render must then match a dial that
    // was never painted before being given the 51 by 60 bounds.
    twtest::renderComponent(*dial);
    dial->setBounds(0, 0, 51, 60);
    const auto resized = twtest::renderComponent(*dial);

    auto fresh = vwtest::makeProductDial();
    fresh->setNumTicks(5);
    fresh->setQuarterTicks(true);
    fresh->setBounds(0, 0, 51, 60);
    EXPECT_EQ(vwtest::countDifferentPixels(resized, twtest::renderComponent(*fresh)), 0);
}

TEST_F(SliderDrawingTest, ValueChangesRedrawTheValueLayer)
{
    auto dial = vwtest::makeProductDial();
    const auto atZero = twtest::renderComponent(*dial);
    dial->setValue(0.7, 0, false);
    const auto moved = twtest::renderComponent(*dial);
    EXPECT_GT(vwtest::countDifferentPixels(atZero, moved), 100);
    dial->setValue(0.0, 0, false);
    // Returning to 0 must reproduce the first picture exactly, with nothing left over from the 0.7
    // render.
    EXPECT_EQ(vwtest::countDifferentPixels(atZero, twtest::renderComponent(*dial)), 0);
}

// --- Linear layout

TEST_F(SliderDrawingTest, HorizontalLayoutRectangles)
{
    // 337 wide: track from 18 over 300 pixels; glyph size 2: H 8, K 1, so thumbs are 13 high.
    const int W = TWLookAndFeel::getNumberWidth(1, 2, false, 2) + 4;
    // wv is the width of the value 0.5 as text at glyph size 2; W, the line above, is the number
    // width plus 4.
    const int wv = TWLookAndFeel::getValueWidth(0.5f, 1, 2, false, 2, 0);
    TWSlider s("s");
    s.setRange(0, 1, 0.01);
    s.setValue(0.5, 0, false);
    s.setBounds(0, 0, 337, 60);
    // The value 0.5 sits at x 18 + 0.5 * 300 = 168, and the thumb of width W is centred there with
    // its left edge rounded down.
    const int ux = (int)(std::floor(168.0f - (float)W / 2.0f) + 0.5f);
    struct Case
    {
        int type;
        juce::Rectangle<int> expected;
    };
    // A single-value slider has no lower thumb and no second unfilled span. The hit rectangle
    // covers the whole track plus half a thumb on each side. The fill runs from 19 to 168 and the
    // unfilled span from 168 to 318, both 1 px inside the track's top and 3 px high.
    const Case cases[] = {
        {TWSlider::lowerThumbRect, {}},
        {TWSlider::upperThumbRect, {ux, 22, W, 13}},
        {TWSlider::upperThumbHitRect, {(int)(18.5f - (float)W / 2.0f), 22, 300 + W, 13}},
        {TWSlider::trackRect, {18, 18, 300, 4}},
        {TWSlider::upperNumberRect, {(int)((float)ux + 0.5f + (float)(W - wv) / 2.0f), 25, wv, 8}},
        {TWSlider::upperTipPoint, {168, 19, 0, 0}},
        {TWSlider::filledRect, {19, 19, 149, 3}},
        {TWSlider::unfilledRect, {168, 19, 150, 3}},
        {TWSlider::secondUnfilledRect, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s.getLayoutRect(c.type), c.expected) << "type " << c.type;

    // Without numbers the thumb is the even glyph height plus 4 wide.
    lf->setDrawNumbers(false);
    // Width 12 is the glyph height of 8 plus 4.
    EXPECT_EQ(s.getLayoutRect(TWSlider::upperThumbRect).getWidth(), 12);
}

TEST_F(SliderDrawingTest, TwoValueHorizontalLayoutRectangles)
{
    const int W = TWLookAndFeel::getNumberWidth(1, 2, false, 2) + 4;
    TWSlider s("s");
    s.setStyle(TWSlider::twoValueHorizontal);
    s.setRange(0, 1, 0.01);
    s.setValue(0.25, TWSlider::lowThumb, false);
    s.setValue(0.75, TWSlider::highThumb, false);
    s.setBounds(0, 0, 337, 80);
    // Low at 93, high at 243; the track sits under the lower thumb (D = 0.5 + 13).
    const int lx = (int)(std::floor(93.0f - (float)W / 2.0f) + 0.5f);
    const int ux = (int)(std::floor(243.0f - (float)W / 2.0f) + 0.5f);
    struct Case
    {
        int type;
        juce::Rectangle<int> expected;
    };
    // The lower thumb takes rows 18 to 31, the 4 px track follows at 31, and the upper thumb
    // starts at 35 below it. The tips sit on the track's middle row, 33. The fill runs between the
    // thumbs, 93 to 243, with unfilled spans on each side.
    const Case cases[] = {
        {TWSlider::lowerThumbRect, {lx, 18, W, 13}}, {TWSlider::upperThumbRect, {ux, 35, W, 13}},
        {TWSlider::trackRect, {18, 31, 300, 4}},     {TWSlider::lowerTipPoint, {93, 33, 0, 0}},
        {TWSlider::upperTipPoint, {243, 33, 0, 0}},  {TWSlider::filledRect, {93, 32, 150, 3}},
        {TWSlider::unfilledRect, {19, 32, 75, 3}},   {TWSlider::secondUnfilledRect, {242, 32, 76, 3}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s.getLayoutRect(c.type), c.expected) << "type " << c.type;
}

TEST_F(SliderDrawingTest, VerticalLayoutRectangles)
{
    const int nw = TWLookAndFeel::getNumberWidth(1, 2, false, 2);
    TWSlider s("s");
    s.setStyle(TWSlider::linearVertical);
    s.setRange(0, 1, 0.01);
    s.setValue(0.5, 0, false);
    s.setBounds(0, 0, 60, 200);
    // Region 18 over 174 pixels, inverted: 0.5 at 105.
    struct Case
    {
        int type;
        juce::Rectangle<int> expected;
    };
    // Thumbs are 13 high and centred on 105, so they start at 98. The fill runs from the value
    // down to the bottom of the region at 192, 87 rows, and the unfilled span covers 19 to 105.
    const Case cases[] = {
        {TWSlider::upperThumbRect, {9, 98, 4 + nw + 4, 13}},
        {TWSlider::upperThumbHitRect, {9, 12, 4 + nw + 4, 187}},
        {TWSlider::trackRect, {5, 18, 4, 174}},
        {TWSlider::upperTipPoint, {6, 105, 0, 0}},
        {TWSlider::filledRect, {6, 105, 3, 87}},
        {TWSlider::unfilledRect, {6, 19, 3, 86}},
        {TWSlider::lowerThumbRect, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s.getLayoutRect(c.type), c.expected) << "type " << c.type;

    // With a lower thumb the track moves right to make room for it.
    TWSlider two("two");
    two.setStyle(TWSlider::twoValueVertical);
    two.setRange(0, 1, 0.01);
    two.setValue(0.25, TWSlider::lowThumb, false);
    two.setValue(0.75, TWSlider::highThumb, false);
    two.setBounds(0, 0, 80, 200);
    // The track moves right by the width of a lower thumb: 4 + nw + 4 past 5.5.
    const float C = 5.5f + 4.0f + (float)nw + 4.0f;
    EXPECT_EQ(two.getLayoutRect(TWSlider::trackRect), juce::Rectangle<int>((int)C, 18, 4, 174));
    // Low value at 18 + 0.75 * 174 = 148.5, high at 61.5; the fill runs between them.
    EXPECT_EQ(two.getLayoutRect(TWSlider::filledRect), juce::Rectangle<int>((int)(C + 0.5f), 62, 3, 86));
}

TEST_F(SliderDrawingTest, BipolarSingleThumbFillsFromZeroToTheValue)
{
    TWSlider s("s");
    s.setRange(-1, 1, 0.01);
    s.bipolar = true;
    s.setValue(-0.5, 0, false);
    s.setBounds(0, 0, 337, 60);
    // Zero at 168, -0.5 at 93: the fill spans them and the thumb stays at the value.
    EXPECT_EQ(s.getLayoutRect(TWSlider::filledRect), juce::Rectangle<int>(93, 19, 75, 3));
    EXPECT_EQ(s.getLayoutRect(TWSlider::unfilledRect), juce::Rectangle<int>(19, 19, 75, 3));
    EXPECT_EQ(s.getLayoutRect(TWSlider::secondUnfilledRect), juce::Rectangle<int>(167, 19, 151, 3));
    EXPECT_EQ(s.getLayoutRect(TWSlider::upperTipPoint).getX(), 93);

    // Vertically the lower end is the larger position: 0.5 at 61.5, zero at 105.
    TWSlider v("v");
    v.setStyle(TWSlider::linearVertical);
    v.setRange(-1, 1, 0.01);
    v.bipolar = true;
    v.setValue(0.5, 0, false);
    v.setBounds(0, 0, 60, 200);
    // The fill runs from 0.5 at 61.5, rounded to 62, down to zero at 105, which is 43 rows. The
    // unfilled spans cover 19 to 62 and 105 to 192.
    EXPECT_EQ(v.getLayoutRect(TWSlider::filledRect), juce::Rectangle<int>(6, 62, 3, 43));
    EXPECT_EQ(v.getLayoutRect(TWSlider::unfilledRect), juce::Rectangle<int>(6, 19, 3, 43));
    EXPECT_EQ(v.getLayoutRect(TWSlider::secondUnfilledRect), juce::Rectangle<int>(6, 105, 3, 87));
    // The tip's y is 61.5 truncated.
    EXPECT_EQ(v.getLayoutRect(TWSlider::upperTipPoint).getY(), 61);
}

// --- Pictures

TEST_F(SliderDrawingTest, DialGalleryArtifact)
{
    std::vector<std::unique_ptr<TWSlider>> dials;
    std::vector<juce::Component*> parts;
    int x = 4;
    int y = 4;
    // Lays dials out left to right with 6 px gaps and starts a new row 90 px lower when the next
    // dial would pass x 640. parts keeps raw pointers for compose, while dials owns the components
    // so they stay alive until the picture is drawn.
    auto place = [&](std::unique_ptr<TWSlider> d)
    {
        if (x + d->getWidth() > 640)
        {
            x = 4;
            y += 90;
        }
        d->setTopLeftPosition(x, y);
        x += d->getWidth() + 6;
        parts.push_back(d.get());
        dials.push_back(std::move(d));
    };
    // Sizes by values.
    for (int size = 0; size < TWLookAndFeel::numSizes; ++size)
        for (double v : {0.0, 0.5, 1.0})
            place(makeKnob("size " + juce::String(size), size, v));
    // Enabled, disabled, pressed (highlighted).
    {
        auto d = makeKnob("disabled", 1, 0.4);
        d->setEnabled(false);
        place(std::move(d));
        auto pressed = makeKnob("pressed", 1, 0.4);
        // Pressing the mouse at the dial's centre puts the knob in its pressed look for the
        // picture.
        twtest::MouseDriver mouse(*pressed);
        mouse.down(pressed->getDialCentre(pressed->getSliderRect()));
        place(std::move(pressed));
    }
    // Bipolar, zero indicator, quarter marks, ticks, detent labels, patch highlight, no number.
    {
        auto d = makeKnob("bipolar", 2, 0.0);
        d->setRange(-1, 1, 0.01);
        d->bipolar = true;
        d->zeroIndicator = true;
        d->setValue(-0.4, 0, false);
        place(std::move(d));
        auto q = makeKnob("quarters", 2, 0.3);
        q->setQuarterTicks(true);
        q->setNumTicks(0);
        place(std::move(q));
        auto t = makeKnob("11 ticks", 3, 0.6);
        t->setNumTicks(11);
        place(std::move(t));
        auto one = makeKnob("1 tick", 3, 0.6);
        one->setNumTicks(1);
        place(std::move(one));
        auto det = makeKnob("detents", 4, 0.5);
        det->addDetent(0.0, "lo");
        det->addDetent(0.5, "mid");
        det->addDetent(1.0, "hi");
        place(std::move(det));
        auto h = makeKnob("highlight", 1, 0.8);
        h->setHighlightColour(juce::Colours::orange);
        h->setPatcherHighlight(true);
        place(std::move(h));
        auto n = makeKnob("no number", 1, 0.8);
        n->drawNumber = false;
        place(std::move(n));
        // This dial is built by hand instead of with makeKnob: it has an empty name, a 16 px
        // diameter in a 26 px box, and its own angles.
        auto patch = std::make_unique<TWSlider>("");
        patch->setStyle(TWSlider::rotary);
        patch->setFillColour(juce::Colour(0xff8dbdd9));
        patch->setRange(-1, 1, 0.01);
        patch->bipolar = true;
        patch->setDialAngles(juce::MathConstants<float>::pi, 3.0f * juce::MathConstants<float>::pi, true);
        patch->drawNumber = false;
        patch->setNumTicks(0);
        patch->setQuarterTicks(true);
        patch->zeroIndicator = true;
        patch->dialDiameter = 16.0f;
        patch->setValue(0.5, 0, false);
        patch->setBounds(0, 0, 26, 26);
        place(std::move(patch));
    }
    // The height y + 94 leaves room for the last row, which is 90 px tall, and a margin.
    const auto image = compose(640, y + 94, lf->findColour(TWLookAndFeel::backgroundLowColourId), parts);
    EXPECT_FALSE(twtest::writeArtifact(image, "value-widgets-dials").empty());
}

TEST_F(SliderDrawingTest, SliderGalleryArtifact)
{
    std::vector<std::unique_ptr<TWSlider>> sliders;
    std::vector<juce::Component*> parts;
    // Sets the low, high and value thumbs on every slider, so one-, two- and three-value styles
    // each have all of their values. sliders owns each component until compose.
    auto add = [&](int style, int x, int y, int w, int h, bool numbers, const juce::String& name)
    {
        auto s = std::make_unique<TWSlider>(name);
        s->setStyle(style);
        s->setFillColour(juce::Colour(0xffdadef2));
        s->setNumberSize(1);
        s->setDrawName(true);
        s->drawNumber = numbers;
        s->setRange(0, 1, 0.01);
        s->setValue(0.3, TWSlider::lowThumb, false);
        s->setValue(0.8, TWSlider::highThumb, false);
        s->setValue(0.55, TWSlider::valueThumb, false);
        s->setBounds(x, y, w, h);
        parts.push_back(s.get());
        sliders.push_back(std::move(s));
    };
    int y = 4;
    // The same six styles are drawn twice, with and without numbers, in bands 170 px apart.
    for (bool numbers : {true, false})
    {
        add(TWSlider::linearHorizontal, 4, y, 236, 40, numbers, numbers ? "style 0" : "style 0, no numbers");
        add(TWSlider::twoValueHorizontal, 4, y + 44, 236, 56, numbers, "style 6");
        add(TWSlider::threeValueHorizontal, 4, y + 104, 236, 56, numbers, "style 8");
        add(TWSlider::linearVertical, 250, y, 48, 160, numbers, "1");
        add(TWSlider::twoValueVertical, 304, y, 72, 160, numbers, "7");
        add(TWSlider::threeValueVertical, 382, y, 72, 160, numbers, "9");
        y += 170;
    }
    // These three sliders are held in their own local unique_ptrs, which keep them alive through
    // compose at the end of the test.
    auto bip = std::make_unique<TWSlider>("bipolar");
    bip->setFillColour(juce::Colour(0xff8dbdd9));
    bip->setDrawName(true);
    bip->setNumberSize(1);
    bip->setRange(-1, 1, 0.01);
    bip->bipolar = true;
    bip->setValue(-0.35, 0, false);
    bip->setBounds(4, y, 236, 40);
    parts.push_back(bip.get());
    auto flipped = std::make_unique<TWSlider>("flipped");
    flipped->setFillColour(juce::Colour(0xffd9b38d));
    flipped->setDrawName(true);
    flipped->setNumberSize(1);
    flipped->valueThumbFlipped = true;
    flipped->setRange(0, 1, 0.01);
    flipped->setValue(0.7, 0, false);
    flipped->setBounds(250, y, 236, 56);
    parts.push_back(flipped.get());
    auto disabled = std::make_unique<TWSlider>("disabled");
    disabled->setFillColour(juce::Colour(0xffdadef2));
    disabled->setDrawName(true);
    disabled->setNumberSize(1);
    disabled->setRange(0, 1, 0.01);
    disabled->setValue(0.4, 0, false);
    disabled->setEnabled(false);
    disabled->setBounds(4, y + 44, 236, 40);
    parts.push_back(disabled.get());

    // The height y + 100 covers the last band: the disabled slider ends at y + 84.
    const auto image = compose(500, y + 100, lf->findColour(TWLookAndFeel::backgroundLowColourId), parts);
    EXPECT_FALSE(twtest::writeArtifact(image, "value-widgets-sliders").empty());
}
