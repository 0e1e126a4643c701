// The dial's and slider's signal display: a private scope proc fed the viewed blocks.
#include "ValueWidgetsTestSupport.h"

#include "dsp/engine/TWProc.h"
#include "foundation/TWSignal.h"
#include "foundation/TWSymbol.h"
#include "tests/support/GuiHarness.h"

#include <cmath>

namespace
{
// Empty fixture: each test here gets the shared widget-test setup, including the `lf`
// look-and-feel whose animate flag decides whether the trace is drawn.
class SignalDisplayTest : public vwtest::WidgetTest
{
};

// Builds the dial the geometry expectations are computed from: 51 by 51 pixels, rotary, range 0 to
// 1 in steps of 0.01, a 35-pixel diameter, and the "signal" property that makes it create a scope
// proc.
std::unique_ptr<TWSlider> makeSignalDial()
{
    auto dial = std::make_unique<TWSlider>("scoped");
    dial->getProperties().set("signal", true);
    dial->setStyle(TWSlider::rotary);
    dial->setRange(0.0, 1.0, 0.01);
    dial->dialDiameter = 35.0f;
    dial->setNumberSize(1);
    dial->setFillColour(juce::Colour(0xffdadef2));
    dial->setBounds(0, 0, 51, 51);
    return dial;
}

// One block of n samples of a sine between 0 and 1 with the given phase.
void fillSine(TWSignal& s, int n, float phase)
{
    s.setDims(n);
    // Fills all s.size samples, not just n, because storage can be longer than requested (51
    // becomes 64 in the storage test), so the padding holds trace values too; 0.5 ± 0.45 keeps
    // every sample inside 0.05..0.95, within the dial's range.
    for (int i = 0; i < s.size; ++i)
        s.data[i] = 0.5f + 0.45f * std::sin(phase + 0.3f * (float)i);
}

// Looks up a scope parameter by symbol, so a misspelt name reads whatever getParam returns for an
// unknown symbol rather than failing.
float param(TWProc* proc, const char* name) { return proc->getParam(TWSymbol(name)); }

// Images with different bounds are unequal before any pixel is read; otherwise every pixel is
// compared, and the first mismatch ends the walk.
bool sameBytes(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}
} // namespace

TEST_F(SignalDisplayTest, DialScopeTakesTheDialsGeometry)
{
    auto dial = makeSignalDial();
    TWProc* scope = dial->getScopeProc();
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(param(scope, "scopemode"), 2.0f);
    EXPECT_EQ(param(scope, "thickness"), 1.0f);
    EXPECT_EQ(param(scope, "flip"), 0.0f);
    EXPECT_EQ(param(scope, "logmode"), 0.0f);
    EXPECT_EQ(param(scope, "range_min"), 0.0f);
    EXPECT_EQ(param(scope, "range_max"), 1.0f);
    EXPECT_EQ(param(scope, "range_interval"), 0.01f);
    EXPECT_EQ(param(scope, "width"), 51.0f);
    EXPECT_EQ(param(scope, "height"), 51.0f);
    // cx is half the 51-pixel width (25.5) and radius half the 35-pixel dialDiameter (17.5); cy
    // sits 8 pixels lower than cx, and the arc ends are copied from the dial's own start and end
    // angles.
    EXPECT_EQ(param(scope, "cx"), 25.5f);
    EXPECT_EQ(param(scope, "cy"), 33.5f);
    EXPECT_EQ(param(scope, "radius"), 17.5f);
    EXPECT_EQ(param(scope, "rstart"), dial->getDialStartAngle());
    EXPECT_EQ(param(scope, "rend"), dial->getDialEndAngle());
    EXPECT_EQ(param(scope, "voices"), 4.0f);

    // Without the "signal" property there is no scope and viewing does nothing.
    auto plain = vwtest::makeProductDial();
    EXPECT_EQ(plain->getScopeProc(), nullptr);
    TWSignal s;
    fillSine(s, 51, 0.0f);
    // With no scope proc, viewing a block must leave the signal image invalid rather than allocate
    // one.
    plain->viewSignal(s, 1);
    EXPECT_FALSE(plain->getSignalImage().isValid());
}

TEST_F(SignalDisplayTest, ChangedBlocksRepaintOnlyTheScopesDirtyRectangle)
{
    auto dial = makeSignalDial();
    auto& recorder = twtest::RepaintRecorder::attach(*dial);
    TWSignal s;
    fillSine(s, 51, 0.0f);

    // Cleared after attaching so the count covers only the first viewSignal call.
    recorder.clear();
    dial->viewSignal(s, 1);
    ASSERT_TRUE(dial->getSignalImage().isValid());
    EXPECT_EQ(dial->getSignalImage().getBounds(), juce::Rectangle<int>(0, 0, 51, 51));
    ASSERT_EQ(recorder.getCount(), 1);
    const auto first = recorder.getAreas()[0];
    EXPECT_TRUE(dial->getLocalBounds().contains(first));
    EXPECT_FALSE(first.isEmpty());
    // The layout marked the whole widget dirty; the next paint draws it all and clears the mark.
    EXPECT_EQ(dial->getDirtyRect(), dial->getLocalBounds().toFloat());
    // Rendering is what empties the dirty rectangle; until then the full-widget mark from the
    // first layout stays.
    twtest::renderComponent(*dial);
    EXPECT_TRUE(dial->getDirtyRect().isEmpty());

    // A changed block marks and repaints just what the scope changed.
    TWSignal moved;
    // A phase of 0.5 shifts every sample, so this block differs from s and the scope must report a
    // change.
    fillSine(moved, 51, 0.5f);
    recorder.clear();
    dial->viewSignal(moved, 1);
    ASSERT_EQ(recorder.getCount(), 1);
    EXPECT_EQ(dial->getDirtyRect().toNearestInt(), recorder.getAreas()[0]);
    EXPECT_TRUE(dial->getLocalBounds().contains(recorder.getAreas()[0]));
    // Puts s back so the next call repeats an already-shown block, which must cause no repaint.
    dial->viewSignal(s, 1);

    // The same block again changes nothing and repaints nothing.
    recorder.clear();
    dial->viewSignal(s, 1);
    EXPECT_EQ(recorder.getCount(), 0);

    // The picture shows the trace only while the look-and-feel animates.
    lf->setAnimate(true);
    const auto animated = twtest::renderComponent(*dial);
    lf->setAnimate(false);
    // Marks the whole widget dirty so the still render redraws everything instead of only the last
    // dirty rectangle.
    dial->repaintAll();
    const auto still = twtest::renderComponent(*dial);
    juce::Rectangle<int> diff;
    // More than 10 pixels must differ, and all of them must lie inside the first repaint area, so
    // the trace never draws outside what the scope reported.
    EXPECT_GT(vwtest::countDifferentPixels(animated, still, &diff), 10);
    EXPECT_TRUE(first.contains(diff)) << diff.toString() << " in " << first.toString();
    auto plain = vwtest::makeProductDial();
    plain->dialDiameter = 35.0f;
    // A plain dial of the same diameter renders identically, so without animation the scope adds
    // no pixels at all.
    EXPECT_EQ(vwtest::countDifferentPixels(still, twtest::renderComponent(*plain)), 0);
}

TEST_F(SignalDisplayTest, TheScopeSeesTheViewedSignalsWholeStorage)
{
    // A 51-sample block is stored in 64 floats; a change past sample 51 still counts.
    auto dial = makeSignalDial();
    TWSignal s;
    s.setDims(51);
    // 51 requested samples occupy 64 floats here; index 60 below is inside the padding.
    ASSERT_EQ(s.size, 64);
    dial->viewSignal(s, 1);
    s.data[60] = 0.5f;
    // Attached after the first view so only the second call, seeing the changed padding, is
    // counted.
    auto& recorder = twtest::RepaintRecorder::attach(*dial);
    recorder.clear();
    dial->viewSignal(s, 1);
    EXPECT_EQ(recorder.getCount(), 1);
}

TEST_F(SignalDisplayTest, RewiringToAnotherSignalShowsTheNewOne)
{
    TWSignal a, b;
    fillSine(a, 51, 0.0f);
    fillSine(b, 51, 2.0f);

    auto dial = makeSignalDial();
    dial->viewSignal(a, 1);
    dial->viewSignal(b, 1);
    auto fresh = makeSignalDial();
    fresh->viewSignal(b, 1);
    // A dial that showed a and then b must match one that only ever showed b: nothing of a stays
    // in the image.
    EXPECT_TRUE(sameBytes(dial->getSignalImage(), fresh->getSignalImage()));

    auto onlyA = makeSignalDial();
    onlyA->viewSignal(a, 1);
    // a and b draw differently, so the equality above is not passing by accident.
    EXPECT_FALSE(sameBytes(onlyA->getSignalImage(), fresh->getSignalImage()));
}

TEST_F(SignalDisplayTest, ResizeReconnectsWithTheNewSize)
{
    auto dial = makeSignalDial();
    TWSignal s;
    fillSine(s, 51, 0.0f);
    dial->viewSignal(s, 1);
    dial->setBounds(0, 0, 51, 60);
    // The height grew by 9 pixels, and cy moves by the same 9, from 33.5 to 42.5.
    EXPECT_EQ(param(dial->getScopeProc(), "cy"), 42.5f);
    dial->viewSignal(s, 1);
    // The image takes the new 51 by 60 size on the next viewSignal after the resize.
    EXPECT_EQ(dial->getSignalImage().getBounds(), juce::Rectangle<int>(0, 0, 51, 60));
}

TEST_F(SignalDisplayTest, HorizontalSliderScopeRunsAlongTheTrack)
{
    TWSlider slider("s");
    slider.getProperties().set("signal", true);
    slider.setRange(0.0, 1.0, 0.01);
    slider.setBounds(0, 0, 337, 40);
    // No style is set, so this is style 0, one of the two styles that set scope params.
    TWProc* scope = slider.getScopeProc();
    ASSERT_NE(scope, nullptr);
    const auto track = slider.getLayoutRect(TWSlider::trackRect);
    EXPECT_EQ(param(scope, "scopemode"), 1.0f);
    EXPECT_EQ(param(scope, "flip"), 1.0f);
    // The scope area is the track rectangle grown by 4 pixels in width and in height.
    EXPECT_EQ(param(scope, "width"), (float)track.getWidth() + 4.0f);
    EXPECT_EQ(param(scope, "height"), (float)track.getHeight() + 4.0f);

    // An 8-sample block (the editor's length for sliders): the repaint sits on the track.
    auto& recorder = twtest::RepaintRecorder::attach(slider);
    TWSignal s;
    s.setDims(8);
    for (int i = 0; i < s.size; ++i)
        s.data[i] = 0.6f;
    recorder.clear();
    slider.viewSignal(s, 1);
    ASSERT_EQ(recorder.getCount(), 1);
    const auto area = recorder.getAreas()[0];
    // The repaint may reach one pixel above the track and four below it, but never left of it.
    EXPECT_GE(area.getX(), track.getX());
    EXPECT_GE(area.getY(), track.getY() - 1);
    EXPECT_LE(area.getBottom(), track.getBottom() + 4);

    // Styles other than 0 and 3 set no scope params.
    TWSlider vertical("v");
    vertical.getProperties().set("signal", true);
    vertical.setStyle(TWSlider::linearVertical);
    vertical.setBounds(0, 0, 48, 120);
    ASSERT_NE(vertical.getScopeProc(), nullptr);
    // The vertical slider still owns a scope proc; its scopemode simply stays 0 because this style
    // sets nothing.
    EXPECT_EQ(param(vertical.getScopeProc(), "scopemode"), 0.0f);
}

TEST_F(SignalDisplayTest, SignalDialArtifact)
{
    auto dial = makeSignalDial();
    TWSignal s;
    s.setDims(51);
    for (int i = 0; i < s.size; ++i)
        s.data[i] = 0.5f + 0.4f * std::sin(0.25f * (float)i);
    dial->viewSignal(s, 1);
    // Set without notification; the value only affects where the thumb is drawn in the artifact.
    dial->setValue(0.62, 0, false);
    lf->setAnimate(true);
    // Animation is on so the trace appears, and the background colour comes from the look-and-feel
    // so the artifact matches what the editor paints.
    const auto image =
        twtest::renderComponent(*dial, 1.0f, lf->findColour(TWLookAndFeel::backgroundLowColourId));
    // The test only checks that a path string came back; the image itself is for inspection.
    EXPECT_FALSE(twtest::writeArtifact(image, "value-widgets-signal-dial").empty());
}
