// Value model, ranges, mapping, listeners, notification and mouse handling of the dial and slider.
#include "ValueWidgetsTestSupport.h"

#include "tests/support/GuiHarness.h"
#include "tests/support/StdoutCapture.h"
#include "widgets/TWListenerSet.h"

#include <cmath>

using vwtest::SliderRecorder;

namespace
{
// Empty fixture giving each test the shared widget setup and the `lf` look-and-feel.
class SliderTest : public vwtest::WidgetTest
{
};

// Returns a mouse point that lands on the centre of a layout rectangle once findThumb applies its
// one-pixel shift.
juce::Point<float> centreOf(juce::Rectangle<int> r)
{
    // findThumb tests the layout one pixel up and left of the mouse.
    return r.getCentre().toFloat() + juce::Point<float>(1.0f, 1.0f);
}
} // namespace

// --- Values and ranges

TEST_F(SliderTest, ValuesSnapToTheIntervalClampAndHonourTheZeroThreshold)
{
    // One row per range: setRange arguments, the value given to setValue, and the value both
    // setValue and constrainValue must produce.
    struct Case
    {
        double minimum, maximum, interval, zeroThreshold, input, expected;
    };
    // Snapping counts intervals from the minimum: in 10..20 step 3, 14 goes to 13 (10 + 3), not
    // 15; a reversed range 1..0 still snaps 0.44 to 0.4 and clamps 2.0 to 1.0; with a zero
    // threshold of 0.05, 0.04 becomes 0 while 0.06 is kept.
    const Case cases[] = {
        {0, 1, 0.01, -131072, 0.004, 0.0},
        {0, 1, 0.01, -131072, 0.006, 0.01},
        {0, 1, 0.01, -131072, 1.5, 1.0},
        {0, 1, 0.01, -131072, -3.0, 0.0},
        {0, 1, 0.25, -131072, 0.3, 0.25},
        {0, 1, 0, -131072, 0.123, 0.123},
        {-1, 1, 0, 0.05, 0.04, 0.0},
        {-1, 1, 0, 0.05, 0.06, 0.06},
        {-1, 1, 0, 0.05, -0.5, 0.0},
        {1, 0, 0.1, -131072, 0.44, 0.4},
        {1, 0, 0.1, -131072, 2.0, 1.0},
        {10, 20, 3, -131072, 14.0, 13.0},
        // An interval read from a float still reaches the ends exactly.
        {0, 1, 0.01f, -131072, 1.0, 1.0},
        {-1, 1, 0.1f, -131072, 0.999, 1.0},
    };
    for (const auto& c : cases)
    {
        TWSlider s("s");
        s.setRange(c.minimum, c.maximum, c.interval, c.zeroThreshold);
        s.setValue(c.input, 0, false);
        // Notification is off, so only the stored value is checked; constrainValue must give the
        // same result without changing anything.
        EXPECT_NEAR(s.getValue(), c.expected, 1e-12)
            << c.minimum << ".." << c.maximum << " step " << c.interval << " input " << c.input;
        EXPECT_NEAR(s.constrainValue(c.input), c.expected, 1e-12);
    }
}

TEST_F(SliderTest, NaNIsRefusedReportedAndNeverNotified)
{
    TWSlider s("s");
    s.setRange(0, 1, 0.01);
    SliderRecorder rec;
    s.addListener(&rec);
    s.setValue(0.5);
    rec.clear();

    twtest::StdoutCapture cap;
    // Each refused NaN prints one line on stdout, whichever thumb it was aimed at.
    s.setValue(std::nan(""));
    s.setValue(std::nan(""), TWSlider::lowThumb);
    EXPECT_EQ(cap.text(), "value NaN!\nvalue NaN!\n");
    // Both stored values keep what they had, and the listener, cleared after the 0.5 set, hears
    // nothing.
    EXPECT_EQ(s.getValue(), 0.5);
    EXPECT_EQ(s.getMinValue(), 0.0);
    EXPECT_TRUE(rec.log.empty());
}

TEST_F(SliderTest, RangeGivesDecimalPlacesDigitsPrecisionAndSign)
{
    struct Case
    {
        double minimum, maximum, interval;
        int places, digits, precision;
        bool sign;
    };
    // Examples: step 0.01 gives 2 places and precision 2; step 250 over 0..1000 gives -1 places
    // and 4 digits; step 0 gives 7 places; any negative minimum sets the sign flag, as in
    // -100..100 and -1..0.
    const Case cases[] = {
        {0, 1, 0.01, 2, 1, 2, false},    {0, 1, 0.25, 2, 1, 1, false}, {0, 10, 1, 0, 2, 0, false},
        {-100, 100, 0.1, 1, 3, 1, true}, {0, 1, 0, 7, 1, 2, false},    {0, 1, 1e-9, 7, 1, 9, false},
        {0, 1000, 250, -1, 4, 0, false}, {0, 1, 1e30, 0, 1, 0, false}, {-1, 0, 0.001, 3, 1, 3, true},
        {0, 1, -0.5, 1, 1, 2, false},
    };
    for (const auto& c : cases)
    {
        TWSlider s("s");
        s.setRange(c.minimum, c.maximum, c.interval);
        EXPECT_EQ(s.getDecimalPlaces(), c.places) << "interval " << c.interval;
        EXPECT_EQ(s.getNumDigits(), c.digits) << c.minimum << ".." << c.maximum;
        EXPECT_EQ(s.getPrecision(), c.precision) << "interval " << c.interval;
        EXPECT_EQ(s.getSignFlag(), c.sign);
    }
}

TEST_F(SliderTest, SetRangeSnapsAndClampsTheStoredValuesWithoutNotifying)
{
    TWSlider s("s");
    SliderRecorder rec;
    s.addListener(&rec);
    s.setRange(0, 10, 0);
    s.setValue(7.3, 0, false);
    // 7.3 first snaps to 8 on the new step of 2, then clamps to the new maximum of 5.
    s.setRange(0, 5, 2); // snapped to 8, then clamped
    EXPECT_EQ(s.getValue(), 5.0);

    TWSlider two("two");
    two.setStyle(TWSlider::twoValueHorizontal);
    two.setRange(0, 10, 0);
    two.setValue(2.2, TWSlider::lowThumb, false);
    two.setValue(8.8, TWSlider::highThumb, false);
    // 2.2 snaps to 2; 8.8 snaps to 9 and is clamped to the new maximum 8.
    two.setRange(0, 8, 1);
    EXPECT_EQ(two.getMinValue(), 2.0);
    EXPECT_EQ(two.getMaxValue(), 8.0);
    // The listener was added to s only, and s's own range change sent nothing.
    EXPECT_TRUE(rec.log.empty());
}

TEST_F(SliderTest, TextConversionsUseDecimalPlacesAndSuffix)
{
    TWSlider s("s");
    s.setRange(0, 100, 0.25);
    s.setTextValueSuffix(" Hz");
    // A step of 0.25 gives two decimal places, so 12.5 is written as 12.50 and the suffix is
    // appended.
    EXPECT_EQ(s.getTextFromValue(12.5), "12.50 Hz");
    // Leading spaces, a plus sign with a space after it, and the trailing suffix are all accepted
    // when parsing.
    EXPECT_DOUBLE_EQ(s.getValueFromText("  + 12.75 Hz"), 12.75);
    EXPECT_DOUBLE_EQ(s.getValueFromText("-3.5abc"), -3.5);
    s.setRange(0, 100, 1);
    // A step of 1 gives zero places, so 12.6 rounds to 13.
    EXPECT_EQ(s.getTextFromValue(12.6), "13 Hz");
}

// --- Mapping

TEST_F(SliderTest, LinearAndLogMappingsAreInversesForEitherRangeOrder)
{
    struct Case
    {
        double minimum, maximum;
        bool log;
        double p, v;
    };
    // Worked values: reversing 0..1 turns p 0.25 into 0.75; on a log 20..20000 range p 0.5 is the
    // geometric mean, about 632.5; reversed, p 0.75 gives 20 * 1000^0.25, about 112.5.
    const Case cases[] = {
        {0, 1, false, 0.25, 0.25},
        {1, 0, false, 0.25, 0.75},
        {-10, 10, false, 0.5, 0.0},
        {20, 20000, true, 0, 20},
        {20, 20000, true, 1, 20000},
        {20, 20000, true, 0.5, std::sqrt(20.0 * 20000.0)},
        {20000, 20, true, 0, 20000},
        {20000, 20, true, 0.75, std::pow(1000.0, 0.25) * 20},
        // A log range reaching 0 or below maps linearly.
        {0, 20000, true, 0.5, 10000},
        {-1, 1, true, 0.75, 0.5},
    };
    for (const auto& c : cases)
    {
        TWSlider s("s");
        s.setRange(c.minimum, c.maximum, 0, -131072, c.log);
        // The tolerance scales with the value so large log results are held to the same relative
        // accuracy as small ones.
        EXPECT_NEAR(s.proportionToValue(c.p), c.v, 1e-9 * std::max(1.0, std::fabs(c.v)))
            << c.minimum << ".." << c.maximum << " log " << c.log << " p " << c.p;
        // Each row is also run backwards, so both mappings must agree for either range order.
        EXPECT_NEAR(s.valueToProportion(c.v), c.p, 1e-9);
    }
}

TEST_F(SliderTest, MappingNeverDividesByAnEmptyRange)
{
    TWSlider s("s");
    s.setRange(0.5, 0.5, 0.1);
    // A zero-width range maps its only value to proportion 0 instead of dividing by zero.
    EXPECT_EQ(s.valueToProportion(0.5), 0.0);
    s.setRange(3, 3, 0, -131072, true);
    EXPECT_FALSE(std::isnan(s.valueToProportion(3)));
    s.setBounds(0, 0, 200, 40);
    // Also checks the pixel mapping, which needs bounds, so a layout exists first.
    EXPECT_FALSE(std::isnan(s.getPositionOfValue(3)));
}

TEST_F(SliderTest, DetentSnappingPicksTheNearestByProportion)
{
    TWSlider s("s");
    s.setRange(0, 1, 0);
    // Without any detents the value passes through unchanged.
    EXPECT_EQ(s.snapValue(0.33, false), 0.33);
    s.addDetent(0.0, "");
    s.addDetent(0.5, "mid");
    s.addDetent(1.0, "");
    // 0.3 is 0.2 from the 0.5 detent and 0.3 from 0, so it snaps to 0.5, and detent index 1 is
    // recorded as the nearest.
    EXPECT_EQ(s.snapValue(0.3, false), 0.5);
    EXPECT_EQ(s.getNearestDetent(), 1);
    EXPECT_EQ(s.snapValue(0.25, false), 0.0); // ties go to the first
    s.setSnapToDetents(false);
    // Detents are still present but ignored once snapping is off.
    EXPECT_EQ(s.snapValue(0.3, false), 0.3);
}

// --- Constraints between thumbs

TEST_F(SliderTest, ThumbsConstrainEachOtherOnlyWithNotification)
{
    TWSlider two("two");
    two.setStyle(TWSlider::twoValueHorizontal);
    two.setRange(0, 1, 0.01);
    two.setValue(0.2, TWSlider::lowThumb, false);
    two.setValue(0.6, TWSlider::highThumb, false);

    // With notification the low thumb cannot pass the high one, so 0.8 stops at 0.6; the high
    // thumb likewise stops at the low one.
    two.setValue(0.8, TWSlider::lowThumb, true);
    EXPECT_DOUBLE_EQ(two.getMinValue(), 0.6);
    two.setValue(0.1, TWSlider::highThumb, true);
    EXPECT_DOUBLE_EQ(two.getMaxValue(), 0.6);
    // Without notification no constraint applies, and the low value may sit above the high one.
    two.setValue(0.9, TWSlider::lowThumb, false);
    EXPECT_DOUBLE_EQ(two.getMinValue(), 0.9);

    TWSlider three("three");
    three.setStyle(TWSlider::threeValueVertical);
    three.setRange(0, 1, 0);
    three.setValue(0.3, TWSlider::lowThumb, false);
    three.setValue(0.7, TWSlider::highThumb, false);
    // The middle value is held between the low and high values: 0.95 stops at 0.7 and 0.1 stops at
    // 0.3.
    three.setValue(0.95, TWSlider::valueThumb, true);
    EXPECT_DOUBLE_EQ(three.getValue(), 0.7);
    three.setValue(0.1, TWSlider::valueThumb, true);
    EXPECT_DOUBLE_EQ(three.getValue(), 0.3);
    three.setValue(0.9, TWSlider::lowThumb, true); // other styles limit the low value by the value
    // 0.9 is cut back to 0.3, the current middle value, not to the high value of 0.7.
    EXPECT_DOUBLE_EQ(three.getMinValue(), 0.3);
}

// --- Listeners and notification

TEST_F(SliderTest, ListenerSetCallsLastToFirstAndSurvivesRemovalDuringACall)
{
    struct L
    {
        int id;
    };
    L items[5] = {{0}, {1}, {2}, {3}, {4}};
    TWListenerSet<L> set;
    // The duplicate of items[2] and the null pointer are both dropped, which is why the size is 5,
    // not 7.
    for (auto* p : {&items[3], &items[0], &items[4], &items[1], &items[2], &items[2], (L*)nullptr})
        set.add(p);
    EXPECT_EQ(set.size(), 5);

    std::vector<int> order;
    set.call([&](L* l) { order.push_back(l->id); });
    // items is an array, so address order is id order and the walk runs from id 4 down to 0.
    EXPECT_EQ(order, (std::vector<int>{4, 3, 2, 1, 0})); // sorted by address, called from the last

    // Item 3 removes itself and item 1 removes item 4, which was called already: the walk goes on
    // with whatever is left below.
    order.clear();
    // Removals made during a call do not disturb the walk: item 3 removes itself, and item 1
    // removes item 4, which was already called.
    set.call(
        [&](L* l)
        {
            order.push_back(l->id);
            if (l->id == 3)
                set.remove(&items[3]);
            if (l->id == 1)
                set.remove(&items[4]);
        });
    EXPECT_EQ(order, (std::vector<int>{4, 3, 2, 1, 0}));
    // Items 3 and 4 are gone after the walk, leaving 0, 1 and 2.
    EXPECT_EQ(set.size(), 3);
    EXPECT_TRUE(set.contains(&items[0]));
    EXPECT_FALSE(set.contains(&items[3]));
}

TEST_F(SliderTest, AListenerMayRemoveItselfWhileNotified)
{
    // Listener that unregisters itself from inside its own callback.
    struct SelfRemover : TWSliderListener
    {
        int calls = 0;
        void sliderValueChanged(TWSlider* s) override
        {
            ++calls;
            s->removeListener(this);
        }
    };
    TWSlider s("s");
    s.setRange(0, 1, 0);
    SelfRemover a, b;
    SliderRecorder rec;
    s.addListener(&a);
    s.addListener(&rec);
    s.addListener(&b);
    s.setValue(0.5);
    // The second change reaches only the recorder, since both self-removers left during the first
    // change.
    s.setValue(0.6);
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, 1);
    EXPECT_EQ(rec.count('v'), 2);
    EXPECT_EQ(s.getNumListeners(), 1);
}

TEST_F(SliderTest, AsynchronousNotificationArrivesLaterAndASynchronousOneCancelsIt)
{
    TWSlider s("s");
    s.setRange(0, 1, 0);
    SliderRecorder rec;
    s.addListener(&rec);

    // The last two arguments are notify and synchronous; an asynchronous change delivers nothing
    // until pending messages are dispatched.
    s.setValue(0.3, 0, true, false);
    EXPECT_TRUE(rec.log.empty());
    twtest::dispatchPendingMessages();
    EXPECT_EQ(rec.log, "v");

    rec.clear();
    s.setValue(0.4, 0, true, false);
    // The synchronous notification for 0.5 replaces the pending asynchronous one, so only one 'v'
    // arrives, carrying 0.5.
    s.setValue(0.5, 0, true, true);
    twtest::dispatchPendingMessages();
    EXPECT_EQ(rec.log, "v");
    EXPECT_EQ(rec.values, std::vector<double>{0.5});

    rec.clear();
    // Setting the current value again sends nothing, and a set with notify false sends nothing
    // even when the value changes.
    s.setValue(0.5, 0, true, true); // unchanged: nothing
    s.setValue(0.6, 0, false, true);
    EXPECT_TRUE(rec.log.empty());
}

// --- Dial mouse handling

TEST_F(SliderTest, DialClickSetsTheValueAtTheClickedAngleButNotNearTheCentreOrInTheGap)
{
    auto dial = vwtest::makeProductDial();
    const auto c = dial->getDialCentre(dial->getSliderRect());
    // The same centre the scope test expects for cx and cy, since the product dial has the same
    // 51-pixel bounds.
    EXPECT_EQ(c, juce::Point<float>(25.5f, 33.5f));
    dial->setValue(0.3, 0, false);

    // Mouse events carry whole pixels; offsets from the centre (25.5, 33.5) are truncated.
    struct Case
    {
        float x, y;
        double expected;
    };
    // Worked: (25, 18) is offset (-0.5, -15.5) from the centre, truncated to (0, -15), straight
    // up; 0.75/1.25 of the arc gives 0.6. (29, 33) becomes (3, 0), still inside the 3-pixel dead
    // zone.
    const Case cases[] = {
        {25, 18, 0.6},  // twelve o'clock: 0.75 pi into a 1.25 pi arc
        {13, 33, 0.2},  // nine o'clock
        {27, 31, 0.3},  // within 3 pixels of the centre
        {29, 33, 0.3},  // 3 pixels once truncated: still too close
        {35, 43, 0.3},  // half past four: the gap
        {25, 45, 0.3},  // six o'clock: the gap
        {40, 32, 0.98}, // just before three o'clock, the end
    };
    for (const auto& k : cases)
    {
        dial->setValue(0.3, 0, false);
        SliderRecorder rec;
        dial->addListener(&rec);
        twtest::MouseDriver mouse(*dial);
        mouse.click({k.x, k.y});
        EXPECT_NEAR(dial->getValue(), k.expected, 1e-9) << k.x << "," << k.y;
        // Every click opens and closes exactly one gesture, even when the value does not change.
        EXPECT_EQ(rec.count('s'), 1);
        EXPECT_EQ(rec.count('e'), 1);
        EXPECT_TRUE(rec.gesturesBalanced());
        dial->removeListener(&rec);
    }
}

TEST_F(SliderTest, SmallDragsMoveHalfAnIntervalAndLargeDragsScaleWithTheRegion)
{
    auto dial = vwtest::makeProductDial();
    dial->setValue(0.0, 0, false);
    SliderRecorder rec;
    dial->addListener(&rec);
    twtest::MouseDriver mouse(*dial);
    juce::Point<float> p(25.0f, 33.0f);
    mouse.down(p);
    EXPECT_EQ(dial->getValue(), 0.0);

    // Upwards increases; 1 to 4 pixels move half an interval per event, which snapping turns into a
    // change of 0.01 every one or two events.
    double expected = 0.0;
    for (int dy : {1, 2, 3, 4})
    {
        p.y -= (float)dy;
        mouse.drag(p);
        // Each small event adds 0.005, half the 0.01 interval, to the unsnapped drag value; the
        // snapped value reaches 0.01 after two events and 0.02 after four.
        expected += 0.005;
        EXPECT_NEAR(dial->getValueWhenLastDragged(), expected, 1e-12) << dy;
        EXPECT_NEAR(dial->getValue(), dial->constrainValue(expected), 1e-12);
        // The pointer stays hidden while the drag is in progress and reappears on release.
        EXPECT_TRUE(dial->isMouseHidden());
    }
    EXPECT_NEAR(dial->getValue(), 0.02, 1e-12);

    // A 100-pixel move on the dial's 51-pixel region is capped at the region size.
    p.y -= 100.0f;
    mouse.drag(p);
    // The 100-pixel move counts as the 51-pixel region; the expected change is 0.2 * 47 / 51,
    // about 0.1843, plus the 0.005 step.
    expected += 0.2 * 47.0 / 51.0 + 0.005;
    EXPECT_NEAR(dial->getValueWhenLastDragged(), expected, 1e-12);
    // Downwards decreases.
    p.y += 2.0f;
    mouse.drag(p);
    // A 2-pixel move back is small, so it subtracts half an interval, mirroring the upward case.
    expected -= 0.005;
    EXPECT_NEAR(dial->getValueWhenLastDragged(), expected, 1e-12);

    mouse.up(p);
    EXPECT_FALSE(dial->isMouseHidden());
    EXPECT_EQ(rec.log.front(), 's');
    EXPECT_EQ(rec.log.back(), 'e');
    EXPECT_EQ(rec.count('s'), 1);
    EXPECT_EQ(rec.count('v'), 4); // 0.01, 0.02, after the large move, after the small one back
}

TEST_F(SliderTest, HorizontalDragOfOneHundredPixelsOnAThreeHundredPixelRegion)
{
    TWSlider s("s");
    s.setStyle(TWSlider::linearHorizontal);
    s.setRange(0, 1, 0.01);
    s.setValue(0.5, 0, false);
    s.setBounds(0, 0, 337, 60);
    // 337 pixels wide with the wide margin leaves a 300-pixel region starting at pixel 18.
    ASSERT_EQ(s.getRegionSize(), 300);
    ASSERT_EQ(s.getRegionStart(), 18);

    twtest::MouseDriver mouse(s);
    const auto start = centreOf(s.getLayoutRect(TWSlider::upperThumbRect));
    mouse.down(start);
    EXPECT_EQ(s.getThumbBeingDragged(), TWSlider::valueThumb);
    EXPECT_FALSE(s.wasClickedOnTrack());
    EXPECT_EQ(s.getValue(), 0.5);
    mouse.drag(start + juce::Point<float>(100.0f, 0.0f));
    // Worked: 0.2 * 96 / 300 = 0.064, plus 0.005, gives 0.569, which snaps to 0.57.
    EXPECT_NEAR(s.getValueWhenLastDragged(), 0.5 + 0.2 * 96.0 / 300.0 + 0.005, 1e-12);
    EXPECT_NEAR(s.getValue(), 0.57, 1e-12);
    mouse.up(start + juce::Point<float>(100.0f, 0.0f));
    EXPECT_EQ(s.getThumbBeingDragged(), TWSlider::noThumb);
}

TEST_F(SliderTest, ReversedRangeDragsConsistentlyAndClosesItsGesture)
{
    TWSlider s("s");
    s.setStyle(TWSlider::linearHorizontal);
    s.setRange(1, 0, 0.01);
    s.setValue(0.5, 0, false);
    s.setBounds(0, 0, 337, 60);
    SliderRecorder rec;
    s.addListener(&rec);

    // The value 0.5 sits mid-track; moving right moves towards the maximum (0), by the same amount a
    // forward range would move.
    EXPECT_FLOAT_EQ(s.getPositionOfValue(0.5), 168.0f);
    EXPECT_FLOAT_EQ(s.getPositionOfValue(0.25), 243.0f);
    twtest::MouseDriver mouse(s);
    const auto start = centreOf(s.getLayoutRect(TWSlider::upperThumbRect));
    mouse.down(start);
    mouse.drag(start + juce::Point<float>(100.0f, 0.0f));
    // The same 0.069 change as a forward range, taken off: 0.431 snaps to 0.43.
    EXPECT_NEAR(s.getValue(), 0.43, 1e-12);
    mouse.drag(start + juce::Point<float>(99.0f, 0.0f));
    // Moving back by one pixel counts as a small move and adds half an interval.
    EXPECT_NEAR(s.getValueWhenLastDragged(), 0.5 - 0.069 + 0.005, 1e-12);
    mouse.up(start);
    EXPECT_EQ(rec.count('s'), 1);
    EXPECT_EQ(rec.count('e'), 1);
}

TEST_F(SliderTest, TrackClickJumpsAndTwoValueSlidersMoveTheNearerThumb)
{
    TWSlider s("s");
    s.setStyle(TWSlider::linearHorizontal);
    s.setRange(0, 1, 0.01);
    s.setBounds(0, 0, 337, 60);
    const auto track = s.getLayoutRect(TWSlider::trackRect);
    twtest::MouseDriver mouse(s);
    // 75 pixels into the 300-pixel region is proportion 0.25; the extra pixel makes up for
    // findThumb's offset.
    mouse.click({18.0f + 75.0f + 1.0f, (float)track.getY() + 2.0f});
    EXPECT_TRUE(s.wasClickedOnTrack());
    EXPECT_NEAR(s.getValue(), 0.25, 1e-12);

    TWSlider two("two");
    two.setStyle(TWSlider::twoValueHorizontal);
    two.setRange(0, 1, 0.01);
    two.setValue(0.2, TWSlider::lowThumb, false);
    two.setValue(0.8, TWSlider::highThumb, false);
    two.setBounds(0, 0, 337, 80);
    const auto twoTrack = two.getLayoutRect(TWSlider::trackRect);
    twtest::MouseDriver mouse2(two);
    // 120 pixels is 0.4, nearer to the low thumb at 0.2 than to the high thumb at 0.8, so the low
    // thumb moves there.
    mouse2.down({18.0f + 120.0f + 1.0f, (float)twoTrack.getY() + 2.0f});
    EXPECT_EQ(two.getThumbBeingDragged(), TWSlider::lowThumb);
    mouse2.up({18.0f + 120.0f + 1.0f, (float)twoTrack.getY() + 2.0f});
    EXPECT_NEAR(two.getMinValue(), 0.4, 1e-12);
    // 200 pixels is about 0.667, nearer to 0.8, so the high thumb moves and snaps to 0.67.
    mouse2.down({18.0f + 200.0f + 1.0f, (float)twoTrack.getY() + 2.0f});
    EXPECT_EQ(two.getThumbBeingDragged(), TWSlider::highThumb);
    mouse2.up({18.0f + 200.0f + 1.0f, (float)twoTrack.getY() + 2.0f});
    EXPECT_NEAR(two.getMaxValue(), 0.67, 1e-12);
}

TEST_F(SliderTest, ShiftDragKeepsTheDistanceBetweenTwoThumbs)
{
    TWSlider two("two");
    two.setStyle(TWSlider::twoValueHorizontal);
    two.setRange(0, 1, 0.01);
    two.setValue(0.2, TWSlider::lowThumb, false);
    two.setValue(0.5, TWSlider::highThumb, false);
    two.setBounds(0, 0, 337, 80);
    twtest::MouseDriver mouse(two);
    const auto start = centreOf(two.getLayoutRect(TWSlider::lowerThumbRect));
    mouse.down(start, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier |
                                         juce::ModifierKeys::shiftModifier));
    ASSERT_EQ(two.getThumbBeingDragged(), TWSlider::lowThumb);
    // The low thumb moves as in the horizontal drag test (0.2 + 0.069 snaps to 0.27), and the high
    // thumb keeps the 0.3 gap, landing at 0.57.
    mouse.drag(start + juce::Point<float>(100.0f, 0.0f));
    // Pending messages are dispatched before both values are read.
    twtest::dispatchPendingMessages();
    EXPECT_NEAR(two.getMinValue(), 0.27, 1e-12);
    EXPECT_NEAR(two.getMaxValue(), 0.57, 1e-12);
    mouse.up(start);
}

// --- Gestures

TEST_F(SliderTest, EveryGestureStartHasExactlyOneEnd)
{
    struct Case
    {
        const char* name;
        std::function<void(TWSlider&, twtest::MouseDriver&)> act;
        int starts;
    };
    // (25, 18) is the dial's twelve o'clock point, inside the arc and outside the centre dead
    // zone.
    const juce::Point<float> top(25.0f, 18.0f);
    const auto commandDown =
        juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier);
    // starts is the expected number of 's' entries; every case must also end balanced, with no
    // gesture open and the pointer visible.
    const Case cases[] = {
        {"click", [&](TWSlider&, twtest::MouseDriver& m) { m.click(top); }, 1},
        {"drag",
         [&](TWSlider&, twtest::MouseDriver& m)
         {
             m.down(top);
             m.drag(top.translated(0, -20));
             m.up(top.translated(0, -20));
         },
         1},
        {"reversed range",
         [&](TWSlider& s, twtest::MouseDriver& m)
         {
             s.setRange(1, 0, 0.01);
             m.down(top);
             m.drag(top.translated(0, -5));
             m.up(top.translated(0, -5));
         },
         1},
        {"disabled mid-drag",
         [&](TWSlider& s, twtest::MouseDriver& m)
         {
             m.down(top);
             m.drag(top.translated(0, -5));
             s.setEnabled(false);
             m.drag(top.translated(0, -9));
             m.up(top.translated(0, -9));
         },
         1},
        {"range emptied mid-drag",
         [&](TWSlider& s, twtest::MouseDriver& m)
         {
             m.down(top);
             s.setRange(0.5, 0.5, 0);
             m.drag(top.translated(0, -9));
             m.up(top.translated(0, -9));
         },
         1},
        {"empty range",
         [&](TWSlider& s, twtest::MouseDriver& m)
         {
             s.setRange(0.5, 0.5, 0.01);
             s.setDoubleClickValue(true, 0.5);
             m.click(top);
             m.wheel(top, 1.0f);
             m.doubleClick(top);
         },
         0},
        {"disabled",
         [&](TWSlider& s, twtest::MouseDriver& m)
         {
             s.setEnabled(false);
             m.click(top);
         },
         0},
        {"wheel", [&](TWSlider&, twtest::MouseDriver& m) { m.wheel(top, 0.5f); }, 1},
        {"wheel past the ends",
         [&](TWSlider& s, twtest::MouseDriver& m)
         {
             s.setValue(1.0, 0, false);
             m.wheel(top, 1.0f);
             s.setValue(0.0, 0, false);
             m.wheel(top, -1.0f);
         },
         0},
        {"double-click",
         [&](TWSlider& s, twtest::MouseDriver& m)
         {
             s.setDoubleClickValue(true, 0.5);
             m.doubleClick(top); // two clicks, then the double-click's own gesture
         },
         3},
        {"command-click",
         [&](TWSlider& s, twtest::MouseDriver& m)
         {
             s.setDoubleClickValue(true, 0.5);
             m.down(top, commandDown);
             // The reset belongs to the press's own gesture, which ends at the release.
             m.drag(top.translated(0, -10));
             m.up(top.translated(0, -10));
         },
         1},
        {"press without release",
         [&](TWSlider&, twtest::MouseDriver& m)
         {
             m.down(top);
             // A second press with no release in between opens a second gesture, so two starts are
             // expected, still balanced by the end.
             m.down(top);
             m.up(top);
         },
         2},
    };
    for (const auto& c : cases)
    {
        // Each case gets a fresh dial at 0.2 so range, enable state and values set by one case
        // cannot leak into the next.
        auto dial = vwtest::makeProductDial();
        dial->setValue(0.2, 0, false);
        SliderRecorder rec;
        dial->addListener(&rec);
        twtest::MouseDriver mouse(*dial);
        c.act(*dial, mouse);
        EXPECT_EQ(rec.count('s'), c.starts) << c.name << ": " << rec.log;
        EXPECT_TRUE(rec.gesturesBalanced()) << c.name << ": " << rec.log;
        EXPECT_FALSE(dial->isGestureOpen()) << c.name;
        EXPECT_FALSE(dial->isMouseHidden()) << c.name;
    }
}

TEST_F(SliderTest, DoubleClickAndCommandClickReturnToTheDoubleClickValue)
{
    auto dial = vwtest::makeProductDial();
    dial->setValue(0.2, 0, false);
    twtest::MouseDriver mouse(*dial);
    const juce::Point<float> centre(25.0f, 33.0f);

    mouse.doubleClick(centre);
    // No double-click value has been enabled, so the double-click leaves the value alone.
    EXPECT_EQ(dial->getValue(), 0.2); // not enabled

    dial->setDoubleClickValue(true, 0.75);
    bool enabled = false;
    EXPECT_EQ(dial->getDoubleClickValue(enabled), 0.75);
    EXPECT_TRUE(enabled);
    mouse.doubleClick(centre);
    EXPECT_EQ(dial->getValue(), 0.75);

    dial->setValue(0.1, 0, false);
    mouse.down(centre, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier |
                                          juce::ModifierKeys::commandModifier));
    // The command-click applies the double-click value as soon as the button goes down.
    EXPECT_EQ(dial->getValue(), 0.75);
    // The command-click ended the drag: moving on changes nothing.
    mouse.drag(centre.translated(0, -30));
    EXPECT_EQ(dial->getValue(), 0.75);
    mouse.up(centre.translated(0, -30));

    dial->setDoubleClickValue(true, 1.5); // outside the range: ignored
    mouse.doubleClick(centre);
    EXPECT_EQ(dial->getValue(), 0.75);
}

TEST_F(SliderTest, ChangeOnlyOnReleaseNotifiesOnceAfterTheMouseUp)
{
    auto dial = vwtest::makeProductDial();
    // With this set, drags change the value but hold back the value notification.
    dial->setChangeNotificationOnlyOnRelease(true);
    SliderRecorder rec;
    dial->addListener(&rec);
    twtest::MouseDriver mouse(*dial);
    juce::Point<float> p(25.0f, 33.0f);
    mouse.down(p);
    for (int i = 0; i < 5; ++i)
    {
        p.y -= 40.0f;
        mouse.drag(p);
    }
    EXPECT_GT(dial->getValue(), 0.5);
    // Five 40-pixel drags pushed the value past 0.5, yet only the gesture start was reported.
    EXPECT_EQ(rec.log, "s");
    mouse.up(p);
    EXPECT_EQ(rec.log, "se");
    twtest::dispatchPendingMessages();
    // The value notification comes after the gesture end and only once messages are dispatched, so
    // it arrives asynchronously.
    EXPECT_EQ(rec.log, "sev");
}

// --- Wheel

TEST_F(SliderTest, WheelMovesByFifteenPercentAtLeastOneInterval)
{
    struct Case
    {
        double interval, start;
        float dy, dx;
        double expected;
    };
    // Worked: dy 1 moves 0.15 of the range (0.5 to 0.65); dy 0.5 moves half that, to 0.575; dy
    // 0.01 would move 0.0015, so it is raised to one 0.01 interval; 0.95 + 0.15 clamps at 1.0.
    const Case cases[] = {
        {0.01, 0.5, 1.0f, 0.0f, 0.65},  {0.01, 0.5, -1.0f, 0.0f, 0.35}, {0.01, 0.5, 0.0f, 1.0f, 0.35},
        {0.01, 0.5, 0.01f, 0.0f, 0.51}, {0.01, 0.95, 1.0f, 0.0f, 1.0},  {0.2, 0.4, 0.1f, 0.0f, 0.6},
        {0.0, 0.5, 0.5f, 0.0f, 0.575},
    };
    for (const auto& c : cases)
    {
        auto dial = vwtest::makeProductDial();
        dial->setRange(0, 1, c.interval);
        dial->setValue(c.start, 0, false);
        twtest::MouseDriver mouse(*dial);
        mouse.wheel({25.0f, 30.0f}, c.dy, c.dx);
        EXPECT_NEAR(dial->getValue(), c.expected, 1e-9) << c.interval << " " << c.start << " " << c.dy;
    }
}

TEST_F(SliderTest, WheelStepsThroughDetentsAndIsIgnoredWhenDisabledOrPressed)
{
    auto dial = vwtest::makeProductDial();
    for (double d : {0.0, 0.25, 0.5, 1.0})
        dial->addDetent(d, "");
    dial->setValue(0.5, 0, false);
    twtest::MouseDriver mouse(*dial);
    mouse.wheel({25.0f, 30.0f}, 1.0f);
    // With detents the wheel steps to the next detent instead of moving 15%, so 0.5 goes to 1.0
    // and stays there at the end.
    EXPECT_EQ(dial->getValue(), 1.0);
    mouse.wheel({25.0f, 30.0f}, 1.0f);
    EXPECT_EQ(dial->getValue(), 1.0);
    mouse.wheel({25.0f, 30.0f}, -0.1f);
    EXPECT_EQ(dial->getValue(), 0.5);
    mouse.wheel({25.0f, 30.0f}, 0.0f, 0.3f); // sideways to the left counts as down
    EXPECT_EQ(dial->getValue(), 0.25);

    dial->setScrollWheelEnabled(false);
    mouse.wheel({25.0f, 30.0f}, 1.0f);
    EXPECT_EQ(dial->getValue(), 0.25);
    dial->setScrollWheelEnabled(true);
    mouse.down({25.0f, 33.0f});
    mouse.wheel({25.0f, 30.0f}, 1.0f);
    // The wheel is ignored while a mouse button is held on the dial.
    EXPECT_EQ(dial->getValue(), 0.25);
    mouse.up({25.0f, 33.0f});
}

// --- Configuration

TEST_F(SliderTest, DialTypesSetTheirArcsAndAnglesAreNormalised)
{
    const float pi = juce::MathConstants<float>::pi;
    TWSlider s("s");
    // Start and end of the arc, in multiples of pi, for dial types 0 to 3.
    const float expected[4][2] = {{1.5f, 2.75f}, {1.25f, 2.5f}, {0.25f, 1.5f}, {0.5f, 1.75f}};
    for (int t = 0; t < 4; ++t)
    {
        s.setDialType(t);
        EXPECT_FLOAT_EQ(s.getDialStartAngle(), expected[t][0] * pi);
        EXPECT_FLOAT_EQ(s.getDialEndAngle(), expected[t][1] * pi);
    }
    s.setDialType(7);
    EXPECT_EQ(s.getDialType(), 7);
    // An unknown type is still stored, and the start angle stays at 0.5 pi, where type 3 left it.
    EXPECT_FLOAT_EQ(s.getDialStartAngle(), 0.5f * pi);

    s.setDialAngles(-0.5f * pi, 0.25f * pi, true);
    // A negative start is moved up by 2 pi, and the end moves by the same 2 pi, so the end stays
    // after the start.
    EXPECT_FLOAT_EQ(s.getDialStartAngle(), 1.5f * pi);
    EXPECT_FLOAT_EQ(s.getDialEndAngle(), 2.25f * pi);
}

TEST_F(SliderTest, LayoutGivesSliderRectAndRegionPerStyle)
{
    struct Case
    {
        int style;
        bool wide;
        int w, h;
        juce::Rectangle<int> rect;
        int start, size;
    };
    // The wide margin gives 18 pixels at the start of the track and non-wide gives 2; a 20-pixel
    // width leaves a 1-pixel region rather than a negative one; the dial style uses its whole
    // bounds.
    const Case cases[] = {
        {0, true, 337, 60, {18, 0, 300, 60}, 18, 300}, {2, false, 100, 40, {2, 0, 95, 40}, 2, 95},
        {1, true, 60, 200, {0, 18, 60, 174}, 18, 174}, {7, false, 60, 200, {0, 2, 60, 190}, 2, 190},
        {3, true, 51, 51, {0, 0, 51, 51}, 0, 51},      {0, true, 20, 30, {18, 0, 1, 30}, 18, 1},
    };
    for (const auto& c : cases)
    {
        TWSlider s("s");
        s.setStyle(c.style);
        s.wideMargin = c.wide;
        s.setBounds(0, 0, c.w, c.h);
        EXPECT_EQ(s.getSliderRect(), c.rect) << "style " << c.style;
        EXPECT_EQ(s.getRegionStart(), c.start);
        EXPECT_EQ(s.getRegionSize(), c.size);
    }

    TWSlider v("v");
    v.setStyle(TWSlider::linearVertical);
    v.setRange(0, 1, 0);
    v.setBounds(0, 0, 60, 200);
    // A vertical slider puts the maximum at the top: 1.0 at pixel 18 and 0 at 192 (18 + 174), and
    // 2.0 is clamped to the top.
    EXPECT_FLOAT_EQ(v.getPositionOfValue(1.0), 18.0f);
    EXPECT_FLOAT_EQ(v.getPositionOfValue(0.0), 192.0f);
    EXPECT_FLOAT_EQ(v.getPositionOfValue(2.0), 18.0f);
    v.setRange(1, 1, 0);
    // An empty range puts its value in the middle of the region, at (18 + 192) / 2 = 105.
    EXPECT_FLOAT_EQ(v.getPositionOfValue(1.0), 105.0f);
}

TEST_F(SliderTest, FillColourDerivesTheDialColours)
{
    TWSlider s("s");
    s.setFillColour(juce::Colour(0xffdadef2));
    // The fill colour sets baseColour directly; the dark, accent, light and strong colours are all
    // derived from it.
    EXPECT_EQ(s.baseColour.getARGB(), 0xffdadef2u);
    EXPECT_EQ(s.darkColour.getARGB(), 0xffb8bccdu);
    EXPECT_EQ(s.accentColour.getARGB(), 0xffecefffu);
    EXPECT_EQ(s.lightColour.getARGB(), 0xffdce0f3u);
    EXPECT_EQ(s.strongColour.getARGB(), 0xffe7eafbu);
    // The track colours are taken from the look-and-feel, not derived from the fill colour.
    EXPECT_EQ(s.trackColour, lf->findColour(TWLookAndFeel::trackColourId));
    EXPECT_EQ(s.highlightedTrackColour, lf->findColour(TWLookAndFeel::trackLightColourId));
}
