/*
 * Checks the outlet widget through its public calls. viewSignal sums the voice values into one of
 * 16 lamp frames in its level image bank. A repaint follows only when that frame changes. The
 * tests also check where the lamp and hover ring are drawn, which colours come from the fill
 * colour, and the order in which press, drag and release reach listeners. SetUp installs the
 * shared look-and-feel before each test, so colour lookups and drawing go through it. Pixel checks
 * render the component with the GUI harness, then compare colours, alpha bounds or two renders.
 */
#include "widgets/TWOutlet.h"
#include "foundation/TWSignal.h"
#include "tests/support/GuiHarness.h"
#include "widgets/TWLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// The level table expects an infinite value to land on frame 15, the last of the 16 frames.
const float inf = std::numeric_limits<float>::infinity();

class Outlet : public ::testing::Test
{
protected:
    // Runs before every test, because the colour test compares textColourId against this same
    // instance.
    void SetUp() override { juce::LookAndFeel::setDefaultLookAndFeel(TWLookAndFeel::getInstance()); }
};

// Alpha of one pixel.
int alphaAt(const juce::Image& image, int x, int y) { return image.getPixelAt(x, y).getAlpha(); }

// Smallest rectangle holding every pixel whose alpha is above the threshold.
juce::Rectangle<int> opaqueBounds(const juce::Image& image, int threshold = 0)
{
    // Stays empty when no pixel passes the threshold. Otherwise each qualifying 1 by 1 pixel is
    // merged in, so lamp pixels from (5,5) to (9,9) give the rectangle (5,5,5,5).
    juce::Rectangle<int> r;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (alphaAt(image, x, y) > threshold)
                r = r.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : r.getUnion({x, y, 1, 1});
    return r;
}

// Records each callback as a string so a test can compare the exact sequence. With removeOnRelease
// set, it detaches itself from inside outletReleased, which tests removal during notification.
struct OutletLog : TWOutletListener
{
    // Coordinates are logged as received, so a drag outside the 15 by 15 bounds shows as "dragged
    // 20,-5".
    void outletDragged(TWOutlet*, int x, int y) override { log.push_back("dragged " + pos(x, y)); }
    void outletPressed(TWOutlet*, int x, int y) override { log.push_back("pressed " + pos(x, y)); }
    void outletReleased(TWOutlet* o) override
    {
        log.push_back("released");
        if (removeOnRelease)
            o->removeListener(this);
    }
    static std::string pos(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
    std::vector<std::string> log;
    bool removeOnRelease = false;
};
} // namespace

TEST_F(Outlet, LevelIsTheSumOfTheVoices)
{
    // Each row holds the voice count passed to viewSignal, the values written at the start of the
    // signal, the absolute-mode flag and the expected lamp frame.
    const struct
    {
        int voices;
        std::vector<float> values;
        bool absolute;
        int frame;
    } table[] = {
        {1, {0.5f}, false, 8},        {1, {1.0f}, false, 15},
        {1, {3.0f, 9.0f}, false, 15}, {1, {-0.4f}, false, 0},
        {2, {0.3f, 0.4f}, false, 11}, {2, {-0.3f, 0.4f}, false, 1},
        {2, {-0.3f, 0.4f}, true, 11}, {0, {0.9f}, false, 0},
        {1, {inf}, false, 15},        {4, {0.1f, 0.1f, 0.1f, 0.1f}, false, 6},
    };
    // The expected frames match the level times 15, rounded and held within 0 to 15. 0.5 gives
    // 7.5, shown as 8. 0.3 + 0.4 gives 10.5, shown as 11. A level of 3 still expects 15, and zero
    // voices expects 0 despite 0.9 in the data. Absolute mode turns -0.3 + 0.4 (frame 1) into 0.3
    // + 0.4 (frame 11).
    for (const auto& c : table)
    {
        // A fresh outlet for each row, so no frame carries over from the previous case.
        TWOutlet outlet("o");
        outlet.setBounds(0, 0, 15, 15);
        outlet.setAbsoluteMode(c.absolute);
        TWSignal signal(512);
        for (size_t i = 0; i < c.values.size(); ++i)
            signal.data[i] = c.values[i];
        outlet.viewSignal(signal, c.voices);
        // View 0 of the level bank holds the frame chosen by the last viewSignal.
        EXPECT_EQ(outlet.getLevelBank().getViewFrame(0), c.frame)
            << "voices " << c.voices << " first " << c.values[0] << " absolute " << c.absolute;
    }
}

TEST_F(Outlet, RepaintsOnlyWhenTheLampChanges)
{
    TWOutlet outlet("o");
    outlet.setBounds(0, 0, 15, 15);
    auto& recorder = twtest::RepaintRecorder::attach(outlet);
    // Rendering first means the recorder starts from an outlet already drawn at frame 0.
    twtest::renderComponent(outlet); // lamp drawn at frame 0

    TWSignal signal(512);
    signal.data[0] = 0.5f;
    recorder.clear();
    outlet.viewSignal(signal, 1);
    // The frame moves from 0 to 8 (0.5 × 15 = 7.5, shown as 8), giving one repaint of the whole 15
    // by 15 bounds.
    EXPECT_EQ(recorder.getCount(), 1);
    EXPECT_EQ(recorder.getUnion(), juce::Rectangle<int>(0, 0, 15, 15));

    twtest::renderComponent(outlet);
    recorder.clear();
    outlet.viewSignal(signal, 1);
    // 0.51 × 15 = 7.65 also maps to 8, so neither call may repaint.
    signal.data[0] = 0.51f; // still frame 8
    outlet.viewSignal(signal, 1);
    EXPECT_EQ(recorder.getCount(), 0);

    // A constant signal reads its one value for every voice.
    signal.mask = 0;
    signal.data[0] = 0.25f;
    // With two voices the expected frame 8 equals 0.25 read twice, a level of 0.5.
    outlet.viewSignal(signal, 2);
    EXPECT_EQ(outlet.getLevelBank().getViewFrame(0), 8);
}

TEST_F(Outlet, LampAndRingSitInTheMiddle)
{
    TWOutlet outlet("");
    outlet.setBounds(0, 0, 15, 15);
    const TWImageBank& bank = outlet.getLevelBank();
    // Frames 0 (dark) to 15 (lit), in a single view.
    ASSERT_EQ(bank.getNumFrames(), 16);
    ASSERT_EQ(bank.getNumViews(), 1);

    // Lamp at (5.5, 5.5) 4 by 4 with a 0.75 outline.
    const juce::Image dark = bank.getImage(0);
    const juce::Image lit = bank.getImage(15);
    // A lamp at 5.5 of size 4 with a 0.75 outline covers about 4.75 to 10.25. The pixels passing
    // alpha 40 are therefore 5 to 9 on each axis.
    EXPECT_EQ(opaqueBounds(dark, 40), juce::Rectangle<int>(5, 5, 5, 5));
    EXPECT_EQ(opaqueBounds(lit, 40), juce::Rectangle<int>(5, 5, 5, 5));
    // Pixel (7,7) lies inside the lamp on both images.
    const juce::Colour unlitCentre = dark.getPixelAt(7, 7);
    const juce::Colour litCentre = lit.getPixelAt(7, 7);
    EXPECT_LT(twtest::channelDistance(unlitCentre, juce::Colour(0xff555555)), 40);
    EXPECT_LT(twtest::channelDistance(litCentre, outlet.findColour(TWOutlet::litColourId)), 40);

    // Ring at (4.5, 4.5) 6 by 6 with a 2-pixel line: drawn only while the mouse is over.
    const juce::Image off = twtest::renderComponent(outlet);
    outlet.setHighlight(true);
    EXPECT_TRUE(outlet.isHighlighted());
    const juce::Image on = twtest::renderComponent(outlet);
    // Starts transparent, and each pixel that differs between the highlighted and plain renders is
    // painted white. opaqueBounds then measures only the ring.
    juce::Image ring(juce::Image::ARGB, 15, 15, true);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 15; ++x)
            if (on.getPixelAt(x, y) != off.getPixelAt(x, y))
                ring.setPixelAt(x, y, juce::Colours::white);
    // A ring at 4.5 of size 6 with a 2-pixel line spans 3.5 to 11.5, touching pixels 3 to 11,
    // which gives (3,3,9,9).
    EXPECT_EQ(opaqueBounds(ring), juce::Rectangle<int>(3, 3, 9, 9));
    outlet.setHighlight(false);
    const juce::Image offAgain = twtest::renderComponent(outlet);
    // (3,7) is on the ring's left edge, so after un-highlighting it must match the first plain
    // render again.
    EXPECT_EQ(offAgain.getPixelAt(3, 7), off.getPixelAt(3, 7));
}

TEST_F(Outlet, ColoursComeFromTheFillColour)
{
    TWOutlet outlet("o");
    const juce::Colour base(0xff4080c0);
    outlet.setFillColour(base);
    // The dark colour is the fill colour with 20% black laid over it.
    EXPECT_EQ(outlet.findColour(TWOutlet::darkColourId),
              base.overlaidWith(juce::Colours::black.withAlpha(0.2f)));
    EXPECT_EQ(outlet.findColour(TWOutlet::unlitColourId), juce::Colour(0xff555555));
    const juce::Colour lit = outlet.findColour(TWOutlet::litColourId);
    // The lit colour keeps the base hue and takes 85% of its saturation.
    EXPECT_NEAR(lit.getHue(), base.getHue(), 0.01f);
    EXPECT_NEAR(lit.getSaturation(), 0.85f * base.getSaturation(), 0.01f);
    EXPECT_EQ(lit.getAlpha(), 255);
    EXPECT_FLOAT_EQ(lit.getBrightness(), 1.0f); // 0.75 + 2 * (1 - 0.5) clamps at 1
    // The text colour comes from the look-and-feel rather than from the fill colour.
    EXPECT_EQ(outlet.findColour(TWOutlet::textColourId),
              TWLookAndFeel::getInstance()->findColour(TWLookAndFeel::textColourId));
}

TEST_F(Outlet, ReportsPressDragAndRelease)
{
    TWOutlet outlet("o");
    outlet.setBounds(0, 0, 15, 15);
    OutletLog a, b;
    outlet.addListener(&a);
    // Adding a twice and adding a null pointer must not change delivery: the expected log has each
    // event once for a.
    outlet.addListener(&a);
    outlet.addListener(nullptr);
    outlet.addListener(&b);
    twtest::MouseDriver mouse(outlet);
    mouse.down({3, 4});
    mouse.drag({20, -5});
    mouse.up({20, -5});
    // After the press, a drag at the press position 3,4 is expected before the drag to 20,-5.
    const std::vector<std::string> expected = {"pressed 3,4", "dragged 3,4", "dragged 20,-5", "released"};
    EXPECT_EQ(a.log, expected);
    EXPECT_EQ(b.log, expected);

    // A listener may leave during the call; the other still hears the rest.
    a.log.clear();
    b.log.clear();
    a.removeOnRelease = true;
    b.removeOnRelease = true;
    mouse.down({1, 1});
    mouse.up({1, 1});
    // Each listener logs pressed, dragged and released, three entries, and removes itself during
    // the release. Both still got the release, so one leaving does not skip the other.
    EXPECT_EQ(a.log.size(), 3u);
    EXPECT_EQ(b.log.size(), 3u);
    mouse.click({1, 1});
    // a has left, so a further click adds nothing to its log.
    EXPECT_EQ(a.log.size(), 3u);

    // A disabled outlet sends nothing.
    OutletLog c;
    outlet.addListener(&c);
    // c was registered while the outlet was enabled, yet disabling blocks every report to it.
    outlet.setEnabled(false);
    mouse.click({1, 1});
    EXPECT_TRUE(c.log.empty());
}

TEST_F(Outlet, Artifacts)
{
    // The 16 lamp stages in a row of outlets, then one with the ring.
    juce::Component strip;
    // 17 cells 20 pixels wide: frames 0 to 15, then one more at full level with the ring shown.
    strip.setSize(17 * 20, 32);
    std::vector<std::unique_ptr<TWOutlet>> outlets;
    for (int i = 0; i < 17; ++i)
    {
        outlets.push_back(std::make_unique<TWOutlet>(juce::String(i)));
        strip.addAndMakeVisible(*outlets.back());
        outlets.back()->setBounds(i * 20, 0, 20, 32);
        TWSignal signal(128);
        // i / 15 walks the level from 0 to 1, so outlet i shows frame i. The 17th outlet repeats
        // level 1.
        signal.data[0] = (float)juce::jmin(i, 15) / 15.0f;
        outlets.back()->viewSignal(signal, 1);
    }
    outlets.back()->setHighlight(true);
    const juce::Image image = twtest::renderComponent(strip, 1.0f, juce::Colour(0xffd0d0d0));
    twtest::writeArtifact(image, "signal-widgets-outlet-frames");
    // x 309 falls inside outlet 15 (lit) and x 9 inside outlet 0 (dark), both at y 15.
    EXPECT_NE(image.getPixelAt(15 * 20 + 9, 15), image.getPixelAt(9, 15)); // lit and dark lamps differ
}
