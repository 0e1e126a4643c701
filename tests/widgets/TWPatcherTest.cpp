// The patcher: cord geometry, drawing cords from outlets, moving and deleting cord ends.
#include "widgets/TWPatcher.h"
#include "tests/support/GuiHarness.h"
#include "tests/support/StdoutCapture.h"
#include "widgets/TWLookAndFeel.h"
#include "widgets/TWOutlet.h"
#include "widgets/TWSlider.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Logs patcher notifications as strings such as "added 2->1", so tests can compare the exact order
// of removals and additions.
struct PatchLog : TWPatcherListener
{
    void patchCordsCleared(TWPatcher*) override { log.push_back("cleared"); }
    void patchCordAdded(TWPatcher*, int outlet, int input) override
    {
        log.push_back("added " + std::to_string(outlet) + "->" + std::to_string(input));
    }
    void patchCordRemoved(TWPatcher*, int outlet, int input) override
    {
        log.push_back("removed " + std::to_string(outlet) + "->" + std::to_string(input));
    }
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

// A patch bay: a 300 by 100 patcher, outlets 1 to 4 along its top, dials 1 and 2 in its lower half and
// dial 3 in its upper half, all children of one parent.
class Patcher : public ::testing::Test
{
protected:
    // The patcher sits at the parent's origin, so parent and patcher coordinates coincide. Each
    // outlet also has the patcher as its listener, which is how a drag begun on an outlet reaches
    // the patcher.
    Patcher()
    {
        juce::LookAndFeel::setDefaultLookAndFeel(TWLookAndFeel::getInstance());
        parent.setSize(300, 120);
        parent.addAndMakeVisible(patcher);
        patcher.setBounds(0, 0, 300, 100);
        for (int n = 1; n <= 4; ++n)
        {
            outlets.push_back(std::make_unique<TWOutlet>("out" + juce::String(n)));
            TWOutlet& o = *outlets.back();
            parent.addAndMakeVisible(o);
            o.setBounds(20 + 40 * (n - 1), 10, 15, 15);
            // Outlets are numbered 1 to 4, so entry 0 is never set, as a later test relies on.
            patcher.addOutlet(&o, n);
            o.addListener(&patcher);
        }
        const juce::Rectangle<int> dialBounds[] = {{60, 70, 30, 30}, {160, 70, 30, 30}, {240, 10, 30, 30}};
        for (int n = 1; n <= 3; ++n)
        {
            dials.push_back(std::make_unique<TWSlider>("in" + juce::String(n)));
            TWSlider& d = *dials.back();
            parent.addAndMakeVisible(d);
            d.setBounds(dialBounds[n - 1]);
            patcher.addInput(&d, n);
        }
        // The event log is registered last, after every outlet and input exists.
        patcher.addListener(&events);
    }

    // Both accessors are 1-based, matching the numbers given to addOutlet and addInput.
    TWOutlet& outlet(int n) { return *outlets[(size_t)n - 1]; }
    TWSlider& dial(int n) { return *dials[(size_t)n - 1]; }
    // Handle centres give a press point exactly on a cord end.
    juce::Point<float> centreOf(const juce::Rectangle<int>& r) { return r.getCentre().toFloat(); }

    juce::Component parent;
    TWPatcher patcher;
    std::vector<std::unique_ptr<TWOutlet>> outlets;
    std::vector<std::unique_ptr<TWSlider>> dials;
    PatchLog events;
};
} // namespace

TEST_F(Patcher, CordsAttachAndRunAtTheirOutletsLevel)
{
    // Dial 1 at y 70 is in the lower half of the 100-high patcher and carries "bottom". Dial 3 at
    // y 10 does not.
    EXPECT_TRUE((bool)dial(1).getProperties()["bottom"]);
    EXPECT_FALSE((bool)dial(3).getProperties()["bottom"]);
    // Dial 1 is (60,70,30,30): x is its centre 75 plus 0.5, and y is 70 + 4.
    EXPECT_EQ(patcher.getAttachPoint(&dial(1)), juce::Point<float>(75.5f, 74.0f));   // 4 below the top
    // Dial 3's bottom is 10 + 30 = 40, and 40 − 6 = 34.
    EXPECT_EQ(patcher.getAttachPoint(&dial(3)), juce::Point<float>(255.5f, 34.0f));  // 6 above the bottom
    // Outlet 2 spans x 60 to 75, with integer centre 67, plus 0.5 gives 67.5.
    EXPECT_EQ(patcher.getAttachPoint(&outlet(2)), juce::Point<float>(67.5f, 19.0f)); // outlets: no "bottom"
    // A null component attaches at the origin.
    EXPECT_EQ(patcher.getAttachPoint(nullptr), juce::Point<float>());

    auto cord = patcher.addPatchCord(2, 2);
    ASSERT_NE(cord, nullptr);
    EXPECT_TRUE(cord->connected);
    EXPECT_EQ(cord->colour, outlet(2).findColour(TWOutlet::darkColourId));
    EXPECT_EQ(cord->highlightColour, outlet(2).findColour(TWOutlet::litColourId));
    // floor(12 + 68 * 2 / 5) + 0.5, the outlets vector holding entries 0 to 4.
    const std::vector<juce::Point<float>> route = {
        {67.5f, 19.0f}, {67.5f, 39.5f}, {175.5f, 39.5f}, {175.5f, 74.0f}};
    // The route runs down from outlet 2 to the level, across to dial 2's x, then down to its
    // attach point. Dial 2 is (160,70,30,30), giving (175.5, 74).
    EXPECT_EQ(cord->points, route);
    // Handles are 15 by 11, centred on the end's x. The start handle spans x 60 to 75 and begins
    // at the start point's y 19.
    EXPECT_EQ(cord->startHandle, juce::Rectangle<int>(60, 19, 15, 11));
    // The end handle spans x 168 to 183. Because the cord comes from above, it ends at the attach
    // point, covering y 63 to 74.
    EXPECT_EQ(cord->endHandle, juce::Rectangle<int>(168, 63, 15, 11)); // arrives from above

    // A short cord runs at its Manhattan length when that is below its level.
    TWPatcher::TWPatchCord shortCord;
    shortCord.outlet = 2;
    shortCord.start = {10.0f, 0.0f};
    shortCord.end = {20.0f, 5.0f};
    patcher.routeCord(shortCord);
    // 10 across plus 5 down is 15, shorter than the level outlet 2 would give, so the horizontal
    // run sits at y 15.
    EXPECT_FLOAT_EQ(shortCord.points[1].y, 15.0f);
    shortCord.updateHandles();
    // The end (20,5) is above the run at y 15, so the handle hangs below it, covering y 5 to 16
    // and x 13 to 28.
    EXPECT_EQ(shortCord.endHandle, juce::Rectangle<int>(13, 5, 15, 11)); // arrives from below

    // A patcher lower than 20 pixels runs cords at the top rather than far below.
    patcher.setBounds(0, 0, 300, 10);
    shortCord.start = {10.0f, 0.0f};
    shortCord.end = {200.0f, 5.0f};
    patcher.routeCord(shortCord);
    // 190 across plus 5 down is 195, too long to be used, so the level formula applies to the
    // 10-pixel height.
    EXPECT_FLOAT_EQ(shortCord.points[1].y, 7.5f); // floor(12 - 12 * 2 / 5) + 0.5
}

TEST_F(Patcher, UnknownOutletsAndNegativeNumbersAreRefused)
{
    twtest::StdoutCapture capture;
    // Outlet 7 was never added. Each refused number prints one line to stdout naming it.
    EXPECT_EQ(patcher.addPatchCord(7, 1), nullptr);
    EXPECT_EQ(patcher.addPatchCord(0, 1), nullptr); // entry 0 never set
    EXPECT_EQ(patcher.addPatchCord(-1, 1), nullptr);
    EXPECT_EQ(capture.text(), "TWPatcher::addPatchCord: couldn't find input! (7)\n"
                              "TWPatcher::addPatchCord: couldn't find input! (0)\n"
                              "TWPatcher::addPatchCord: couldn't find input! (-1)\n");
    // Refused calls leave no cord behind.
    EXPECT_TRUE(patcher.getCords().empty());

    // Registering under negative numbers must not disturb existing entries: outlet 1 still yields
    // a cord below.
    patcher.addOutlet(&outlet(1), -2);
    patcher.addInput(&dial(1), -1);
    // Input 9 does not exist, so the cord is kept but unconnected and has no route.
    auto cord = patcher.addPatchCord(1, 9); // no such input: unconnected
    ASSERT_NE(cord, nullptr);
    EXPECT_FALSE(cord->connected);
    EXPECT_TRUE(cord->points.empty());
    // Neither the refusals nor the unconnected cord send any notification.
    EXPECT_TRUE(events.log.empty());
}

TEST_F(Patcher, DraggingFromAnOutletMakesACord)
{
    twtest::MouseDriver mouse(outlet(2));
    // Pressing an outlet creates an unconnected cord at once.
    mouse.down({7, 7});
    ASSERT_EQ(patcher.getCords().size(), 1u);
    auto cord = patcher.getCords()[0];
    EXPECT_FALSE(cord->connected);
    mouse.drag({100, 30}); // over no dial: the end follows the mouse (patcher coordinates)
    // The mouse is relative to outlet 2 at (60,10): (100,30) becomes (160,40) in patcher
    // coordinates.
    EXPECT_EQ(cord->end, juce::Point<float>(160.0f, 40.0f));
    // (10,70) becomes (70,80), inside dial 1, which spans 60 to 90 by 70 to 100.
    mouse.drag({10, 70}); // over dial 1: snaps to it
    EXPECT_EQ(cord->end, patcher.getAttachPoint(&dial(1)));
    mouse.up({10, 70});
    // The addition is reported only on release, not while the end hovers over the dial.
    EXPECT_EQ(events.log, Log{"added 2->1"});
    EXPECT_TRUE(cord->connected);
    EXPECT_EQ(cord->input, 1);

    // Released over no dial: the cord goes and nothing is sent.
    events.log.clear();
    mouse.down({7, 7});
    mouse.drag({100, 30});
    // (160,40) is over no dial.
    mouse.up({100, 30});
    EXPECT_TRUE(events.log.empty());
    // The dropped cord is deleted, leaving only the first one.
    EXPECT_EQ(patcher.getCords().size(), 1u);

    // An outlet the patcher does not know is ignored.
    TWOutlet stranger("x");
    // stranger is a listener of the patcher but was never given to addOutlet.
    parent.addAndMakeVisible(stranger);
    stranger.setBounds(280, 50, 15, 15);
    stranger.addListener(&patcher);
    twtest::MouseDriver other(stranger);
    other.down({7, 7});
    // −200 + 280 and 30 + 50 put the drop at (80,80) on dial 1, yet no cord results.
    other.drag({-200, 30});
    other.up({-200, 30});
    EXPECT_EQ(patcher.getCords().size(), 1u);
    EXPECT_TRUE(events.log.empty());
}

TEST_F(Patcher, MovingACordEndReportsRemovalThenAddition)
{
    auto cord = patcher.addPatchCord(2, 1);
    twtest::MouseDriver mouse(patcher);
    // Pressing an end handle unplugs the cord at once, but the removal is reported only on
    // release.
    mouse.down(centreOf(cord->endHandle));
    EXPECT_FALSE(cord->connected);
    // (175,85) is inside dial 2, which spans 160 to 190 by 70 to 100.
    mouse.drag({175, 85}); // over dial 2
    EXPECT_EQ(cord->end, patcher.getAttachPoint(&dial(2)));
    mouse.up({175, 85});
    // One removal and one addition, in that order.
    EXPECT_EQ(events.log, (Log{"removed 2->1", "added 2->2"}));
    EXPECT_TRUE(cord->connected);
    EXPECT_EQ(cord->input, 2);

    // Dropped on empty space: only the removal.
    events.log.clear();
    mouse.down(centreOf(cord->endHandle));
    // (120,60) lies between the dials, over no input.
    mouse.drag({120, 60});
    mouse.up({120, 60});
    EXPECT_EQ(events.log, Log{"removed 2->2"});
    // A cord end dropped on nothing deletes the cord.
    EXPECT_TRUE(patcher.getCords().empty());

    // A press away from every handle moves nothing.
    cord = patcher.addPatchCord(3, 3);
    events.log.clear();
    // (150,5) lies on no handle of cord 3->3.
    mouse.down({150, 5});
    mouse.drag({175, 85});
    mouse.up({175, 85});
    EXPECT_TRUE(events.log.empty());
    EXPECT_TRUE(cord->connected);
}

TEST_F(Patcher, MovingACordStartReattachesItToAnotherOutlet)
{
    auto cord = patcher.addPatchCord(2, 1);
    twtest::MouseDriver mouse(patcher);
    mouse.down(centreOf(cord->startHandle));
    // (147,17) is inside outlet 4 (140 to 155 by 10 to 25). Only the outlet under the pointer is
    // highlighted.
    mouse.drag({147, 17}); // over outlet 4
    EXPECT_TRUE(outlet(4).isHighlighted());
    EXPECT_FALSE(outlet(3).isHighlighted());
    mouse.up({147, 17});
    // Reattaching reports removal from outlet 2, then addition from outlet 4. The cord's colours
    // also switch to outlet 4's.
    EXPECT_EQ(events.log, (Log{"removed 2->1", "added 4->1"}));
    EXPECT_EQ(cord->outlet, 4);
    EXPECT_EQ(cord->start, patcher.getAttachPoint(&outlet(4)));
    EXPECT_EQ(cord->colour, outlet(4).findColour(TWOutlet::darkColourId));
    // The highlight is cleared once the button is released.
    EXPECT_FALSE(outlet(4).isHighlighted());
}

TEST_F(Patcher, CordsSharingAHandleMoveAndDieTogether)
{
    auto a = patcher.addPatchCord(1, 1);
    auto b = patcher.addPatchCord(3, 1);
    // Both cords end at dial 1, so their end handles overlap and one press grabs both.
    ASSERT_TRUE(a->endHandle.intersects(b->endHandle));
    twtest::MouseDriver mouse(patcher);
    mouse.down(centreOf(a->endHandle));
    mouse.drag({175, 85});
    mouse.up({175, 85});
    // One drag moves both cords. Each reports its own removal and addition, in the order the cords
    // were added.
    EXPECT_EQ(events.log, (Log{"removed 1->1", "added 1->2", "removed 3->1", "added 3->2"}));
    EXPECT_EQ(a->input, 2);
    EXPECT_EQ(b->input, 2);

    events.log.clear();
    // A double click on the shared handle deletes both cords.
    patcher.mouseDoubleClick(mouse.eventAt(centreOf(a->endHandle)));
    EXPECT_EQ(events.log, (Log{"removed 1->2", "removed 3->2"}));
    EXPECT_TRUE(patcher.getCords().empty());

    // The whole gesture: the clicks re-drop the ends where they were, the double click deletes.
    auto c = patcher.addPatchCord(2, 2);
    events.log.clear();
    // Only the last entry is checked, since the clicks before the double click may each log a
    // removal and an addition of 2->2.
    mouse.doubleClick(centreOf(c->endHandle));
    ASSERT_FALSE(events.log.empty());
    EXPECT_EQ(events.log.back(), "removed 2->2");
    EXPECT_TRUE(patcher.getCords().empty());
}

TEST_F(Patcher, DisabledPatcherIgnoresTheMouse)
{
    auto cord = patcher.addPatchCord(2, 1);
    patcher.setEnabled(false);
    twtest::MouseDriver mouse(patcher);
    mouse.down(centreOf(cord->endHandle));
    mouse.drag({120, 60});
    mouse.up({120, 60});
    EXPECT_TRUE(events.log.empty());
    // While disabled, the grabbed end neither unplugs nor moves.
    EXPECT_TRUE(cord->connected);
    EXPECT_EQ(patcher.getCords().size(), 1u);
}

TEST_F(Patcher, ClearingRestoringAndListeners)
{
    patcher.addPatchCord(1, 1);
    patcher.addPatchCord(2, 2);
    // Clearing sends no notification: the log would otherwise hold "cleared".
    patcher.clearPatchCords();
    EXPECT_TRUE(patcher.getCords().empty());
    EXPECT_TRUE(events.log.empty());

    PatchLog second;
    patcher.addListener(&second);
    // The null listener is ignored, and second still hears the additions below.
    patcher.addListener(nullptr);
    // Pending connections are made only when restorePatchCords runs, and are reported in the order
    // they were queued.
    patcher.addPendingConnection(1, 2);
    patcher.addPendingConnection(4, 3);
    patcher.restorePatchCords();
    EXPECT_EQ(patcher.getCords().size(), 2u);
    EXPECT_EQ(events.log, (Log{"added 1->2", "added 4->3"}));
    EXPECT_EQ(second.log, events.log);

    patcher.removeListener(&second);
    auto cord = patcher.getCords()[0];
    patcher.removePatchCord(cord);
    EXPECT_EQ(patcher.getCords().size(), 1u);
    // A double click on the remaining cord's start handle deletes that cord.
    patcher.mouseDoubleClick(
        twtest::MouseDriver(patcher).eventAt(centreOf(patcher.getCords()[0]->startHandle)));
    // second holds only the two additions, so it heard neither later removal.
    EXPECT_EQ(second.log.size(), 2u);
    EXPECT_EQ(events.log.back(), "removed 4->3");
}

TEST_F(Patcher, BorderLinesFollowTheSize)
{
    ASSERT_EQ(patcher.getBorderLines().size(), 2u);
    patcher.setBounds(0, 0, 300, 80);
    ASSERT_EQ(patcher.getBorderLines().size(), 2u);
    const auto& bottom = patcher.getBorderLines()[1].getPoints();
    ASSERT_EQ(bottom.size(), 2u);
    // The bottom line sits at 80 − 0.5 and the top at 0.5, both on pixel centres.
    EXPECT_FLOAT_EQ(bottom[0].y, 79.5f);
    EXPECT_FLOAT_EQ(patcher.getBorderLines()[0].getPoints()[0].y, 0.5f);
}

TEST_F(Patcher, HoveringAConnectedHandleDrawsArrowsBesideIt)
{
    auto cord = patcher.addPatchCord(2, 2);
    // A second cord shows that hovering marks only the handle under the pointer.
    patcher.addPatchCord(4, 3);
    const juce::Image plain = twtest::renderComponent(patcher);
    twtest::MouseDriver mouse(patcher);
    mouse.move(centreOf(cord->endHandle));
    EXPECT_TRUE(cord->overEnd);
    EXPECT_FALSE(cord->overStart);
    const juce::Image hover = twtest::renderComponent(patcher);

    // Handle centre (175.5, 68.5); arrow tips 8 to the left and right, bases 2.5 from the centre.
    const juce::Colour background = plain.getPixelAt(120, 68);
    EXPECT_EQ(plain.getPixelAt(170, 68), background);
    // The tips are at 167.5 and 183.5 and the bases at 173 and 178. So 170 and 180 fall inside the
    // arrows, while 165 and 186 lie beyond the tips.
    EXPECT_NE(hover.getPixelAt(170, 68), background);
    EXPECT_NE(hover.getPixelAt(180, 68), background);
    EXPECT_EQ(hover.getPixelAt(186, 68), background);
    EXPECT_EQ(hover.getPixelAt(165, 68), background);

    // Leaving the patcher clears the hover flags.
    mouse.exit({0, 0});
    EXPECT_FALSE(cord->overEnd);
    twtest::writeArtifact(hover, "signal-widgets-patcher-hover");
}
