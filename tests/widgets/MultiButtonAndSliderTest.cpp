// Multi-button and multi-slider: geometry, clicks, drags, wheel, shapes and notification.
#include "ValueWidgetsTestSupport.h"

#include "tests/support/GuiHarness.h"
#include "tests/support/StdoutCapture.h"
#include "widgets/TWMultiButton.h"
#include "widgets/TWMultiSlider.h"

using vwtest::SliderRecorder;

namespace
{
// Adds nothing to vwtest::WidgetTest; tests rely on its lf member for the look-and-feel's theme
// colours.
class MultiWidgetTest : public vwtest::WidgetTest
{
};

// Takes a snapshot of every button's value at each notification, so tests can check how many
// notifications came and the whole row's state at each one.
struct ButtonRecorder : TWMultiButtonListener
{
    std::vector<std::vector<double>> states;
    void multiButtonValueChanged(TWMultiButton* m) override
    {
        std::vector<double> s;
        for (int i = 0; i < m->getNumButtons(); ++i)
            s.push_back(m->getButtonValue(i));
        states.push_back(s);
    }
};

// Bar counterpart of ButtonRecorder: one snapshot of all bar values per notification.
struct BarRecorder : TWMultiSliderListener
{
    std::vector<std::vector<float>> bars;
    void multiSliderValueChanged(TWMultiSlider* m) override
    {
        std::vector<float> b;
        for (int i = 0; i < m->getNumSliders(); ++i)
            b.push_back(m->getSliderValue(i));
        bars.push_back(b);
    }
};

// Centre of button i (squares of side pitch - 2 at x = i * pitch + 9.5, sitting on the bottom).
juce::Point<float> buttonCentre(const TWMultiButton& m, int i)
{
    // Converting through integers keeps synthetic mouse positions on whole pixels.
    return m.getButtonBounds(i).getCentre().toInt().toFloat();
}
} // namespace

// --- Multi-button

TEST_F(MultiWidgetTest, MultiButtonGeometry)
{
    TWMultiButton m("m");
    EXPECT_EQ(m.getNumButtons(), 1);
    m.setNumButtons(3);
    m.setSize(100, 40);
    // With three buttons on a 100 by 40 widget the pitch is 28 and squares have side 26: button 1
    // starts at 28 + 9.5 = 37.5 and its top is at 11.5.
    EXPECT_EQ(m.getPitch(), 28);
    EXPECT_EQ(m.getButtonBounds(1), juce::Rectangle<float>(37.5f, 11.5f, 26.0f, 26.0f));
    EXPECT_EQ(m.getIndexAt(10.0f, 20.0f), 0);
    // x = 64 lies in the gap after button 1's square (37.5 to 63.5) yet gives 2, so indices come
    // from the pitch rather than from hit-testing the squares.
    EXPECT_EQ(m.getIndexAt(64.0f, 20.0f), 2);
    // Points in the right margin yield an index of 3 or more, which the click below shows is
    // treated as no button.
    EXPECT_GE(m.getIndexAt(95.0f, 20.0f), 3); // right margin: no button
    // Left of the first square and the strip above the squares both give -1.
    EXPECT_EQ(m.getIndexAt(7.0f, 20.0f), -1);
    EXPECT_EQ(m.getIndexAt(20.0f, 1.0f), -1);

    // A click beside the buttons changes nothing.
    ButtonRecorder rec;
    m.addListener(&rec);
    twtest::MouseDriver mouse(m);
    mouse.click({95.0f, 25.0f});
    EXPECT_TRUE(rec.states.empty());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m.getButtonValue(i), 0.0);

    // Narrow widgets keep a pitch of at least one pixel and paint without drawing negative squares.
    m.setSize(10, 10);
    EXPECT_EQ(m.getPitch(), 1);
    // The render only has to complete; nothing about its pixels is checked.
    twtest::renderComponent(m);
}

TEST_F(MultiWidgetTest, MultiButtonCountChanges)
{
    TWMultiButton m("m");
    m.setNumButtons(4);
    m.setButtonValue(1.0, 3, false);
    // A count of zero is ignored and the row keeps its four buttons.
    m.setNumButtons(0);
    EXPECT_EQ(m.getNumButtons(), 4);
    // Growing keeps existing values and starts new buttons at 0.
    m.setNumButtons(6);
    EXPECT_EQ(m.getButtonValue(3), 1.0);
    EXPECT_EQ(m.getButtonValue(5), 0.0);
    m.setNumButtons(2);
    // Shrinking drops the values beyond the new count, and any index outside the row, negative
    // ones included, reads as 0.
    EXPECT_EQ(m.getButtonValue(3), 0.0); // gone
    EXPECT_EQ(m.getButtonValue(-1), 0.0);
}

TEST_F(MultiWidgetTest, MultiButtonSetValueConstrainsAndNotifies)
{
    TWMultiButton m("m");
    m.setNumButtons(3);
    ButtonRecorder rec;
    m.addListener(&rec);
    m.setButtonValue(0.3, 0); // snapped? no interval: stays 0.3, not 0, so on
    // Any non-zero value is stored as on, that is 1.0.
    EXPECT_EQ(m.getButtonValue(0), 1.0);
    m.setButtonValue(5.0, 0); // clamped to 1: unchanged
    m.setButtonValue(1.0, 7); // out of range: ignored
    EXPECT_EQ(rec.states.size(), 1u);
    // The fourth argument false holds the notification back until the message queue is dispatched,
    // as the counts either side of dispatchPendingMessages show.
    m.setButtonValue(0.0, 0, true, false);
    EXPECT_EQ(rec.states.size(), 1u);
    twtest::dispatchPendingMessages();
    EXPECT_EQ(rec.states.size(), 2u);
    {
        twtest::StdoutCapture cap;
        // A NaN is reported on standard output and leaves the button's value at 0.
        m.setButtonValue(std::nan(""), 1);
        EXPECT_EQ(cap.text(), "value NaN!\n");
    }
    EXPECT_EQ(m.getButtonValue(1), 0.0);
}

TEST_F(MultiWidgetTest, MultiButtonClickTogglesAtMouseUp)
{
    TWMultiButton m("m");
    m.setNumButtons(3);
    m.setSize(100, 40);
    ButtonRecorder rec;
    SliderRecorder gestures;
    m.addListener(&rec);
    m.addListener(&gestures);
    twtest::MouseDriver mouse(m);

    const auto p = buttonCentre(m, 1);
    mouse.down(p);
    // The press alone changes nothing; the toggle happens on release.
    EXPECT_EQ(m.getButtonValue(1), 0.0);
    mouse.up(p);
    EXPECT_EQ(m.getButtonValue(1), 1.0);
    ASSERT_EQ(rec.states.size(), 1u);
    mouse.click(p);
    EXPECT_EQ(m.getButtonValue(1), 0.0);
    EXPECT_EQ(rec.states.size(), 2u);
    // Each of the two clicks adds one "s" and one "e" to the gesture log.
    EXPECT_EQ(gestures.log, "sese");
}

TEST_F(MultiWidgetTest, MultiButtonDragPaintsARunOfButtons)
{
    TWMultiButton m("m");
    m.setNumButtons(6);
    m.setSize(136, 30); // pitch 20
    m.setButtonValue(1.0, 3, false);
    ButtonRecorder rec;
    m.addListener(&rec);
    twtest::MouseDriver mouse(m);

    mouse.down(buttonCentre(m, 1));
    mouse.drag(buttonCentre(m, 4));
    // Buttons 1 to 4 take the opposite of button 1's state at the press (off), one notification each
    // that changed them; button 3 was on already.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(m.getButtonValue(i), (i >= 1 && i <= 4) ? 1.0 : 0.0) << i;
    // Three notifications: button 1 at the start of the drag, then buttons 2 and 4; button 3 was
    // already on and sends none.
    EXPECT_EQ(rec.states.size(), 3u);
    EXPECT_EQ(rec.states[0], (std::vector<double>{0, 1, 0, 1, 0, 0}));
    EXPECT_EQ(rec.states[1], (std::vector<double>{0, 1, 1, 1, 0, 0}));

    // Back to 2 and beyond the row's end (clamped to the last button); the release does not toggle.
    mouse.drag(buttonCentre(m, 2));
    mouse.drag({300.0f, 15.0f});
    mouse.up({300.0f, 15.0f});
    EXPECT_EQ(m.getButtonValue(5), 1.0);
    EXPECT_EQ(m.getButtonValue(1), 1.0);
    EXPECT_EQ(rec.states.size(), 4u);

    // A drag across four off buttons gives four notifications.
    m.setNumButtons(6);
    for (int i = 0; i < 6; ++i)
        m.setButtonValue(0.0, i, false);
    rec.states.clear();
    mouse.down(buttonCentre(m, 1));
    mouse.drag(buttonCentre(m, 4));
    mouse.up(buttonCentre(m, 4));
    // One notification per button from 1 to 4, and the release at 4 does not toggle it back.
    EXPECT_EQ(rec.states.size(), 4u);
}

TEST_F(MultiWidgetTest, MultiButtonWheelSetsOnOrOffAndPrintsTheDelta)
{
    TWMultiButton m("m");
    m.setNumButtons(3);
    m.setSize(100, 40);
    SliderRecorder gestures;
    m.addListener(&gestures);
    twtest::MouseDriver mouse(m);
    twtest::StdoutCapture cap;
    // Wheel up sets the button on; the next call, with a vertical delta of 0 and a second delta of
    // 1, prints a negative delta and sets it off.
    mouse.wheel(buttonCentre(m, 2), 1.0f);
    EXPECT_EQ(m.getButtonValue(2), 1.0);
    mouse.wheel(buttonCentre(m, 2), 0.0f, 1.0f);
    EXPECT_EQ(m.getButtonValue(2), 0.0);
    mouse.wheel({95.0f, 25.0f}, 1.0f); // over no button: printed and bracketed all the same
    mouse.wheel({95.0f, 25.0f}, 0.0f);
    // Whatever the wheel's size the printed step is 0.15 in magnitude; the last call, with no
    // delta at all, prints nothing and opens no gesture, so four calls give three lines and three
    // pairs.
    EXPECT_EQ(cap.text(), "delta: 0.15\ndelta: -0.15\ndelta: 0.15\n");
    EXPECT_EQ(gestures.log, "sesese");
}

TEST_F(MultiWidgetTest, MultiButtonFillColours)
{
    TWMultiButton m("m");
    const juce::Colour c(0xff336699);
    m.setFillColour(c);
    EXPECT_EQ(m.findColour(TWMultiButton::offFillColourId),
              c.overlaidWith(juce::Colour(0xff555555).withAlpha(0.75f)));
    const auto on = m.findColour(TWMultiButton::onFillColourId);
    // For 0xff336699 green is 0x66 / 255 = 0.4, so k = 1.2: saturation drops by 0.12 from about
    // 0.667, and brightness 0.6 + 2.4 is capped at 1.
    const float k = 2.0f * (1.0f - c.getFloatGreen());
    EXPECT_NEAR(on.getSaturation(), std::max(0.0f, c.getSaturation() - 0.1f * k), 0.01f);
    EXPECT_NEAR(on.getBrightness(), std::min(1.0f, 2.0f * k + c.getBrightness()), 0.01f);
}

// --- Multi-slider

TEST_F(MultiWidgetTest, MultiSliderGeometryAndCounts)
{
    TWMultiSlider m("m");
    // A fresh multi-slider uses the vertical multi-value style and holds one bar.
    EXPECT_EQ(m.getStyle(), TWSlider::multiValueVertical);
    EXPECT_EQ(m.getNumSliders(), 1);
    m.setNumSliders(4);
    m.setSliderValue(0.5, 2, false);
    m.setNumSliders(0);
    // As with buttons, a count of zero is ignored, growing keeps values and starts new bars at 0,
    // and an index past the end reads 0.
    EXPECT_EQ(m.getNumSliders(), 4);
    m.setNumSliders(8);
    EXPECT_EQ(m.getSliderValue(2), 0.5f);
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(m.getSliderValue(i), 0.0f);
    EXPECT_EQ(m.getSliderValue(8), 0.0f);

    m.setSize(176, 108);
    // A 176 by 108 widget with eight bars gives pitch 20 and a plot 100 high, running from y = 4.5
    // for the top value to 104.5 for the bottom.
    EXPECT_EQ(m.getPitch(), 20);
    EXPECT_EQ(m.getPlotHeight(), 100);
    EXPECT_EQ(m.getIndexAt(4.0f, 50.0f), 0);
    // The indices are consistent with cells 20 wide starting at x = 4: (45 - 4) / 20 = 2.05 gives
    // bar 2, x = 3 falls left of the first cell, and (170 - 4) / 20 = 8.3 is past the last bar.
    EXPECT_EQ(m.getIndexAt(45.0f, 50.0f), 2);
    EXPECT_EQ(m.getIndexAt(3.0f, 50.0f), -1);
    EXPECT_GE(m.getIndexAt(170.0f, 50.0f), 8);
    EXPECT_FLOAT_EQ(m.getYOfValue(1.0f), 4.5f);
    EXPECT_FLOAT_EQ(m.getYOfValue(0.0f), 104.5f);

    m.setSize(12, 6); // signed pitch and plot height
    EXPECT_EQ(m.getPitch(), 1);
    // Again only a render that completes is required.
    twtest::renderComponent(m);
}

TEST_F(MultiWidgetTest, MultiSliderDragInterpolatesAcrossBars)
{
    TWMultiSlider m("m");
    m.setNumSliders(8);
    m.setSize(176, 108);
    BarRecorder rec;
    SliderRecorder gestures;
    m.addListener(&rec);
    m.addListener(&gestures);
    twtest::MouseDriver mouse(m);

    // y = 84 on bar 2 gives (104.5 - 84) / 100 = 0.205; y = 24 on bar 6 gives 0.805.
    mouse.down({50.0f, 84.0f});
    EXPECT_FLOAT_EQ(m.getSliderValue(2), 0.205f);
    ASSERT_EQ(rec.bars.size(), 1u);
    mouse.drag({130.0f, 24.0f});
    // Values run linearly from 0.205 on bar 2 to 0.805 on bar 6, 0.15 per bar.
    const float expected[] = {0.205f, 0.355f, 0.505f, 0.655f, 0.805f};
    for (int i = 2; i <= 6; ++i)
        EXPECT_NEAR(m.getSliderValue(i), expected[i - 2], 1e-6) << i;
    EXPECT_EQ(m.getSliderValue(1), 0.0f);
    EXPECT_EQ(m.getSliderValue(7), 0.0f);
    // One notification for each bar that changed, in order.
    ASSERT_EQ(rec.bars.size(), 5u);
    // The second snapshot already holds bar 3's new value but not bar 4's, so bars are set and
    // announced one at a time from the press side.
    EXPECT_NEAR(rec.bars[1][3], 0.355f, 1e-6);
    EXPECT_EQ(rec.bars[1][4], 0.0f);

    // Backwards, from bar 6 to bar 4.
    mouse.drag({90.0f, 94.0f});
    EXPECT_NEAR(m.getSliderValue(5), (0.805f + 0.105f) / 2.0f, 1e-6);
    EXPECT_NEAR(m.getSliderValue(4), 0.105f, 1e-6);

    // Above the top gives the high value, below the bottom the low one.
    mouse.drag({90.0f, 4.0f});
    EXPECT_EQ(m.getSliderValue(4), 1.0f);
    mouse.drag({90.0f, 110.0f});
    EXPECT_EQ(m.getSliderValue(4), 0.0f);
    mouse.up({90.0f, 110.0f});
    // The whole press, drags and release form a single gesture.
    EXPECT_EQ(gestures.log, "se");
}

TEST_F(MultiWidgetTest, MultiSliderSnapsToDetentsAndTheInterval)
{
    TWMultiSlider m("m");
    m.setNumSliders(4);
    m.setSize(96, 108);
    m.setRange(0, 1, 0.25);
    twtest::MouseDriver mouse(m);
    mouse.click({30.0f, 70.0f}); // 0.345
    // y = 70 gives (104.5 - 70) / 100 = 0.345, which the 0.25 interval snaps to 0.25.
    EXPECT_EQ(m.getSliderValue(1), 0.25f);
    m.addDetent(0.9, "");
    m.addDetent(0.1, "");
    mouse.click({30.0f, 70.0f});
    EXPECT_EQ(m.getSliderValue(1), 0.0f); // detent 0.1, then the interval
}

TEST_F(MultiWidgetTest, MultiSliderWheel)
{
    TWMultiSlider m("m");
    m.setNumSliders(4);
    m.setSize(96, 108);
    m.setSliderValue(0.5, 1, false);
    SliderRecorder gestures;
    BarRecorder rec;
    m.addListener(&gestures);
    m.addListener(&rec);
    twtest::MouseDriver mouse(m);
    mouse.wheel({30.0f, 50.0f}, 1.0f);
    // A wheel delta of 1 moves the bar by 0.15.
    EXPECT_NEAR(m.getSliderValue(1), 0.65f, 1e-6);
    mouse.wheel({30.0f, 50.0f}, 0.02f); // less than the wheel step: moves by the step
    EXPECT_NEAR(m.getSliderValue(1), 0.66f, 1e-6);
    m.setBarRange(0.0f, 1.0f, 0.1f);
    mouse.wheel({30.0f, 50.0f}, -0.02f);
    // With an interval of 0.1 the small delta moves the bar by 0.1, so 0.66 falls to 0.56 without
    // being snapped to a multiple of 0.1.
    EXPECT_NEAR(m.getSliderValue(1), 0.56f, 1e-6);
    mouse.wheel({200.0f, 50.0f}, 1.0f); // no bar
    // Unlike the multi-button, a wheel over no bar opens no gesture and sends no notification:
    // four calls give three gesture pairs and three snapshots.
    EXPECT_EQ(gestures.log, "sesese");
    EXPECT_EQ(rec.bars.size(), 3u);
}

TEST_F(MultiWidgetTest, MultiSliderShapesAndEmptyRange)
{
    TWMultiSlider m("m");
    m.setNumSliders(5);
    BarRecorder rec;
    m.addListener(&rec);
    // Shape 3 is a ramp of i / (n - 1) across the five bars.
    m.setShape(3);
    const float ramp[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(m.getSliderValue(i), ramp[i]);
    EXPECT_EQ(rec.bars.size(), 4u); // bar 0 was at 0 already

    m.setShape(1);
    EXPECT_EQ(m.getSliderValue(1), 0.0f);
    EXPECT_EQ(m.getSliderValue(2), 1.0f); // 2 is not below 5 / 2
    m.setShape(2);
    // Shape 2 follows 0.5 - 0.5 sin(2 pi i / n); an unknown shape such as 9 puts every bar at the
    // middle of the range.
    EXPECT_FLOAT_EQ(m.getSliderValue(0), 0.5f);
    EXPECT_NEAR(m.getSliderValue(1), 0.5f - 0.5f * std::sin(juce::MathConstants<float>::twoPi / 5.0f), 1e-6);
    m.setShape(9);
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(m.getSliderValue(i), 0.5f);

    TWMultiSlider one("one");
    one.setBarRange(0.2f, 0.8f, 0.01f);
    one.setShape(3);
    // A single bar under the ramp takes the low end of its range rather than dividing by n - 1 =
    // 0.
    EXPECT_FLOAT_EQ(one.getSliderValue(0), 0.2f);

    TWMultiSlider flat("flat");
    flat.setNumSliders(3);
    flat.setBarRange(0.4f, 0.4f, 0.01f);
    flat.setSize(64, 60);
    // An empty range maps every value to proportion 0 and every proportion back to its single
    // value.
    EXPECT_EQ(flat.valueToProportion(0.4), 0.0);
    EXPECT_EQ(flat.proportionToValue(0.7), (double)0.4f);
    twtest::MouseDriver mouse(flat);
    mouse.click({20.0f, 10.0f});
    mouse.wheel({20.0f, 10.0f}, 1.0f);
    // Clicking and wheeling on a zero-height range must leave finite values.
    EXPECT_FALSE(std::isnan(flat.getSliderValue(0)));
    twtest::renderComponent(flat);
}

TEST_F(MultiWidgetTest, MultiSliderFillColours)
{
    TWMultiSlider m("m");
    const juce::Colour c(0xff336699);
    m.setFillColour(c);
    // The base colour is the fill itself; the fill is it darkened by black at 15% alpha, the empty
    // colours come from the look-and-feel's track colours, and the hovered fill mixes in the
    // variant colour at 15%.
    EXPECT_EQ(m.findColour(TWMultiSlider::baseColourId), c);
    EXPECT_EQ(m.findColour(TWMultiSlider::fillColourId),
              c.overlaidWith(juce::Colours::black.withAlpha(0.15f)));
    EXPECT_EQ(m.findColour(TWMultiSlider::hoveredEmptyColourId),
              lf->findColour(TWLookAndFeel::trackLightColourId));
    EXPECT_EQ(m.findColour(TWMultiSlider::emptyColourId), lf->findColour(TWLookAndFeel::trackColourId));
    const auto variant = m.findColour(TWMultiSlider::variantColourId);
    EXPECT_EQ(m.findColour(TWMultiSlider::hoveredFillColourId), c.overlaidWith(variant.withAlpha(0.15f)));
}

TEST_F(MultiWidgetTest, MultiWidgetsArtifact)
{
    TWMultiButton buttons("buttons");
    buttons.setNumButtons(8);
    buttons.setFillColour(lf->findColour(TWLookAndFeel::accentYellowColourId));
    buttons.setBounds(4, 4, 200, 30);
    for (int i : {0, 2, 3, 7})
        buttons.setButtonValue(1.0, i, false);
    twtest::MouseDriver bm(buttons);
    // Hovering over button 5 and, below, over one of the bars puts hover states into the picture.
    bm.move(buttonCentre(buttons, 5));

    TWMultiSlider bars("bars");
    bars.setNumSliders(16);
    bars.setFillColour(juce::Colour(0xff8dbdd9));
    bars.setBounds(4, 40, 280, 100);
    bars.setShape(2);
    twtest::MouseDriver sm(bars);
    sm.move({4.0f + 5.5f * 16.0f, 60.0f});

    TWMultiSlider ramp("ramp");
    ramp.setNumSliders(6);
    ramp.setFillColour(juce::Colour(0xffd98d8d));
    ramp.setBounds(290, 40, 120, 100);
    ramp.setShape(3);
    ramp.setEnabled(false);

    juce::Image picture(juce::Image::ARGB, 420, 150, true);
    juce::Graphics g(picture);
    g.fillAll(lf->findColour(TWLookAndFeel::backgroundLowColourId));
    // Each widget is painted at its own position; the saved state restores the origin so offsets
    // do not add up.
    for (juce::Component* c : std::initializer_list<juce::Component*>{&buttons, &bars, &ramp})
    {
        juce::Graphics::ScopedSaveState save(g);
        g.setOrigin(c->getPosition());
        c->paintEntireComponent(g, true);
    }
    EXPECT_FALSE(twtest::writeArtifact(picture, "value-widgets-multi").empty());
}

// --- Both, beside a window system that tells when a drag's release was missed
namespace
{
// As the editor's check: a press read but never handed over as a gesture's own means the drag that follows
// belongs to an older press, whose release was missed.
int pressesRead = 0;
int pressesHanded = 0;
// True while some press has been read but not yet handed to a gesture.
bool releaseMissedSinceHandedPress() { return pressesRead != pressesHanded; }
// Marks every press read so far as handed over.
void pressHandedOver() { pressesHanded = pressesRead; }

// Installs the release check for one test and removes it on destruction, so later tests run
// without it even when a failed assertion ends the test early.
struct ReleaseCheckInstalled
{
    ReleaseCheckInstalled() { TWSlider::setReleaseCheck(&releaseMissedSinceHandedPress, &pressHandedOver); }
    ~ReleaseCheckInstalled() { TWSlider::setReleaseCheck(nullptr); }
};
} // namespace

// Each press opens its own gesture, which the release check is told of: the drag goes on, and each event of
// it shows the button held.
TEST_F(MultiWidgetTest, APressAndDragGoOnUnderAReleaseCheck)
{
    const ReleaseCheckInstalled installed;
    TWMultiSlider slider("s");
    slider.setNumSliders(8);
    slider.setSize(176, 108);
    TWMultiButton buttons("b");
    buttons.setNumButtons(6);
    buttons.setSize(136, 30);
    SliderRecorder gestures;
    slider.addListener(&gestures);
    buttons.addListener(&gestures);

    // Each increment stands for the window system reading a new press before the widget sees it.
    ++pressesRead;
    twtest::MouseDriver onSlider(slider);
    onSlider.down({50.0f, 84.0f});
    // Press evidence is present after the press and again after the drag, so the drag counts as
    // belonging to the current press.
    EXPECT_TRUE(slider.takePressEvidence());
    onSlider.drag({130.0f, 24.0f});
    EXPECT_TRUE(slider.isGestureOpen());
    EXPECT_TRUE(slider.takePressEvidence());
    EXPECT_NEAR(slider.getSliderValue(6), 0.805f, 1e-6);
    onSlider.up({130.0f, 24.0f});

    ++pressesRead;
    twtest::MouseDriver onButtons(buttons);
    onButtons.down(buttonCentre(buttons, 1));
    onButtons.drag(buttonCentre(buttons, 4));
    EXPECT_TRUE(buttons.isGestureOpen());
    EXPECT_TRUE(buttons.takePressEvidence());
    EXPECT_EQ(buttons.getButtonValue(4), 1.0);
    onButtons.up(buttonCentre(buttons, 4));
    // Two presses give two separate gestures, one start and end pair each.
    EXPECT_EQ(gestures.log, "sese");
}
