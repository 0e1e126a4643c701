// The headless GUI harness itself: rendering, synthetic mouse events, repaint records, message delivery.
#include "tests/support/GuiHarness.h"

#include <gtest/gtest.h>

namespace
{
// Paints a white background with a red 4 by 4 square at (2, 2) and records every mouse callback as
// one line of text, so tests can check both rendered pixels and the exact order of events the
// harness delivers.
struct Probe : juce::Component
{
    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colours::white);
        g.setColour(juce::Colours::red);
        g.fillRect(2, 2, 4, 4);
    }
    void mouseDown(const juce::MouseEvent& e) override { log("down", e); }
    void mouseDrag(const juce::MouseEvent& e) override { log("drag", e); }
    void mouseUp(const juce::MouseEvent& e) override { log("up", e); }
    void mouseDoubleClick(const juce::MouseEvent& e) override { log("double", e); }
    void mouseMove(const juce::MouseEvent& e) override { log("move", e); }
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& d) override
    {
        log("wheel", e);
        wheelY = d.deltaY;
    }
    // Each line reads "kind x,y clicks n" followed by " dragged", " left" and " shift" in that
    // fixed order, which the expected strings below depend on; every callback also overwrites
    // lastDownPos with the event's press position.
    void log(const char* what, const juce::MouseEvent& e)
    {
        events.add(juce::String(what) + " " + juce::String(e.x) + "," + juce::String(e.y) + " clicks " +
                   juce::String(e.getNumberOfClicks()) +
                   (e.mouseWasDraggedSinceMouseDown() ? " dragged" : "") +
                   (e.mods.isLeftButtonDown() ? " left" : "") + (e.mods.isShiftDown() ? " shift" : ""));
        lastDownPos = e.getMouseDownPosition();
    }
    juce::StringArray events;
    juce::Point<int> lastDownPos;
    float wheelY = 0.0f;
};
} // namespace

TEST(GuiHarness, RendersComponentsWithTheirChildrenAtAScale)
{
    juce::Component parent;
    Probe child;
    parent.setSize(20, 10);
    parent.addAndMakeVisible(child);
    child.setBounds(10, 0, 10, 10);
    // The parent is 20 by 10 and scale 2 gives a 40 by 20 image; the child starts at x = 10, so
    // its square at local (2..6, 2..6) lands at parent (12..16, 2..6) and image (24..32, 4..12),
    // which contains (26, 6).
    const auto image = twtest::renderComponent(parent, 2.0f, juce::Colours::black);
    ASSERT_EQ(image.getWidth(), 40);
    ASSERT_EQ(image.getHeight(), 20);
    EXPECT_EQ(image.getPixelAt(2, 2), juce::Colours::black);        // parent paints nothing
    EXPECT_EQ(image.getPixelAt(21, 2), juce::Colours::white);       // child background
    EXPECT_EQ(image.getPixelAt(2 * 13, 2 * 3), juce::Colours::red); // child square at (12..16, 2..6)
    const auto path = twtest::writeArtifact(image, "harness-probe");
    EXPECT_TRUE(juce::File(path).existsAsFile());
    // Besides the returned file, the artifact writer is expected to leave a four-times enlarged
    // copy beside it under the "-x4" name.
    EXPECT_TRUE(juce::File(path).getSiblingFile("harness-probe-x4.png").existsAsFile());
}

TEST(GuiHarness, MouseEventsCarryPressPositionClicksAndDrags)
{
    Probe probe;
    probe.setSize(50, 50);
    twtest::MouseDriver mouse(probe);
    mouse.move({5, 5});
    mouse.down({10, 10});
    // A drag that has not left the press point is not yet flagged as dragged; the next one moves
    // away and sets the flag, which the release then keeps.
    mouse.drag({10, 10});
    mouse.drag({14, 20});
    mouse.up({14, 20});
    EXPECT_EQ(probe.lastDownPos, juce::Point<int>(10, 10));
    // Advancing the clock first keeps the double click's first press at one click, as its expected
    // "down 30,30 clicks 1" line shows.
    mouse.advanceTime(1000);
    // A double click arrives as two press and release pairs, the second counting two clicks,
    // followed by mouseDoubleClick, which carries no button flag.
    mouse.doubleClick({30, 30});
    mouse.click({40, 40}, juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    // The wheel event shows one click and no button, and its vertical delta is kept for the check
    // below.
    mouse.wheel({1, 1}, 0.25f);
    const juce::StringArray expected = {"move 5,5 clicks 1",
                                        "down 10,10 clicks 1 left",
                                        "drag 10,10 clicks 1 left",
                                        "drag 14,20 clicks 1 dragged left",
                                        "up 14,20 clicks 1 dragged left",
                                        "down 30,30 clicks 1 left",
                                        "up 30,30 clicks 1 left",
                                        "down 30,30 clicks 2 left",
                                        "up 30,30 clicks 2 left",
                                        "double 30,30 clicks 2",
                                        "down 40,40 clicks 1 left shift",
                                        "up 40,40 clicks 1 left shift",
                                        "wheel 1,1 clicks 1"};
    // Comparing joined strings makes a failure print the whole event sequence at once.
    EXPECT_EQ(probe.events.joinIntoString("\n"), expected.joinIntoString("\n"));
    EXPECT_FLOAT_EQ(probe.wheelY, 0.25f);
}

TEST(GuiHarness, RecordsRepaintAreas)
{
    juce::Component parent;
    Probe child;
    parent.setSize(100, 100);
    // addChildComponent does not make the child visible, yet the check below expects it visible
    // once the recorder is attached.
    parent.addChildComponent(child);
    child.setBounds(10, 10, 40, 40);
    auto& childRepaints = twtest::RepaintRecorder::attach(child);
    EXPECT_TRUE(child.isVisible());
    // Attaching records nothing on its own.
    EXPECT_EQ(childRepaints.getCount(), 0);
    child.repaint(5, 6, 7, 8);
    child.repaint(20, 20, 2, 2);
    ASSERT_EQ(childRepaints.getCount(), 2);
    EXPECT_EQ(childRepaints.getAreas()[0], juce::Rectangle<int>(5, 6, 7, 8));
    // The union runs from (5, 6) to the far corner of (20, 20, 2, 2) at (22, 22), giving width 17
    // and height 16.
    EXPECT_EQ(childRepaints.getUnion(), juce::Rectangle<int>(5, 6, 17, 16));
    childRepaints.clear();
    child.repaint();
    ASSERT_EQ(childRepaints.getCount(), 1);
    // A plain repaint() records the child's whole local area, 40 by 40.
    EXPECT_EQ(childRepaints.getAreas()[0], juce::Rectangle<int>(0, 0, 40, 40));
    // The recorder paints the component as usual.
    const auto image = twtest::renderComponent(parent);
    // Parent pixel (13, 13) is child pixel (3, 3), inside its red square.
    EXPECT_EQ(image.getPixelAt(13, 13), juce::Colours::red);
}

TEST(GuiHarness, DeliversAsyncUpdatesAndTimers)
{
    struct Updater : juce::AsyncUpdater
    {
        void handleAsyncUpdate() override { ++calls; }
        int calls = 0;
    } updater;
    updater.triggerAsyncUpdate();
    bool called = false;
    juce::MessageManager::callAsync([&called] { called = true; });
    // Neither the async update nor the posted lambda runs until the harness dispatches pending
    // messages.
    EXPECT_EQ(updater.calls, 0);
    twtest::dispatchPendingMessages();
    EXPECT_EQ(updater.calls, 1);
    EXPECT_TRUE(called);

    struct Ticker : juce::Timer
    {
        void timerCallback() override { ++ticks; }
        int ticks = 0;
    } ticker;
    ticker.startTimer(10);
    twtest::dispatchMessagesFor(100);
    ticker.stopTimer();
    // Only two ticks are required of the ten or so a 10 ms timer could fire in 100 ms, leaving
    // room for coarse timing.
    EXPECT_GE(ticker.ticks, 2);
}
