// What a dial drag costs over a slow X connection: the round trips to the X server the editor's process
// makes, counted by the server itself (its RECORD extension), with the editor's refresh ticks given by
// hand between the events. Runs under Xvfb through tests/vst/run-under-xvfb.sh.
#include "editor/TWPluginEditor.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/XRequestRecorder.h"
#include "tests/support/GuiHarness.h"
#include "widgets/TWSlider.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace
{
std::string describe(const std::map<int, int>& byRequest)
{
    std::ostringstream text;
    for (const auto& [request, count] : byRequest)
        text << " request " << request << " x" << count;
    return text.str();
}

// Counts the pointer events a component is handed.
struct PointerEvents : juce::MouseListener
{
    void mouseMove(const juce::MouseEvent&) override { ++moves; }
    void mouseDrag(const juce::MouseEvent&) override { ++drags; }
    int moves = 0, drags = 0;
};

// The editor with the "dry mix" dial, inside a host's window on the display as the VST wrapper puts it
// there, and the X server's own pointer.
class DragOnX : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display: run through tests/vst/run-under-xvfb.sh";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor));
        processor = edtest::preparedProcessor();
        {
            twtest::StdoutCapture quiet;
            editor = std::make_unique<TWPluginEditor>(processor.get());
            dial = editor->makeKnob("dry mix", "dry_mix", juce::Colours::white, 16, 52, 1, {});
        }
        dial->addMouseListener(&pointer, false);
        editor->setSize(300, 96);
        wrapper.setSize(300, 96);
        wrapper.addAndMakeVisible(*editor);
        host = XCreateSimpleWindow(display, DefaultRootWindow(display), hostX, hostY, 300, 96, 0, 0, 0);
        XMapWindow(display, host);
        XSync(display, False);
        wrapper.addToDesktop(0, reinterpret_cast<void*>(host));
        wrapper.setVisible(true);
        ASSERT_NE(wrapper.getPeer(), nullptr);
        window = (Window)(juce::pointer_sized_uint)wrapper.getPeer()->getNativeHandle();
        ASSERT_TRUE(twtest::dispatchMessagesUntil(
            [this]
            {
                XWindowAttributes attributes{};
                return XGetWindowAttributes(display, window, &attributes) &&
                       attributes.map_state == IsViewable;
            }));
    }

    void TearDown() override
    {
        if (display == nullptr)
            return;
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
        twtest::dispatchPendingMessages();
        wrapper.removeFromDesktop();
        editor.reset();
        XDestroyWindow(display, host);
        XCloseDisplay(display);
    }

    // Moves the X server's pointer to a point of the dial's window and lets the editor handle the event.
    void pointerTo(int x, int y)
    {
        const int handled = pointer.moves + pointer.drags;
        XTestFakeMotionEvent(display, -1, hostX + x, hostY + y, CurrentTime);
        XSync(display, False);
        ASSERT_TRUE(twtest::dispatchMessagesUntil([&] { return pointer.moves + pointer.drags > handled; }));
    }

    void button(bool down)
    {
        XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
        XSync(display, False);
        ASSERT_TRUE(twtest::dispatchMessagesUntil([&] { return dial->isGestureOpen() == down; }));
    }

    static constexpr int hostX = 200, hostY = 300, dryX = 32, dialY = 71;
    Display* display = nullptr;
    Window host = 0, window = 0;
    std::unique_ptr<TWPluginProcessor> processor;
    std::unique_ptr<TWPluginEditor> editor;
    TWSlider* dial = nullptr;
    PointerEvents pointer;
    juce::Component wrapper;
};
} // namespace

// Ten pointer events over the dial without a button, then ten with the button held (a drag), a refresh
// tick after every second event: the drag asks the X server nothing the same moves without a button do
// not. Then the pointer rests with the button held: each tick asks at most once whether it was let go.
TEST_F(DragOnX, ADragAsksTheServerNothingPerEventAndAtMostOncePerQuietTick)
{
    constexpr int events = 10, quietTicks = 5;
    // The moves, recorded or not, with a tick after every second one.
    auto moves = [&](int dy)
    {
        for (int k = 1; k <= events; ++k)
        {
            pointerTo(dryX + (k % 2), dialY - dy * k);
            if (k % 2 == 0)
                editor->timerCallback();
        }
    };
    auto recorded = [&](int dy)
    {
        twxtest::XRequestRecorder recorder(window);
        EXPECT_TRUE(recorder.recording());
        moves(dy);
        recorder.stop();
        return recorder.repliesByRequest();
    };
    // Once unrecorded: what JUCE does the first time (a cursor made, an extension looked up) is done.
    pointerTo(dryX + 3, dialY + 1);
    moves(0);
    button(true);
    moves(6);
    button(false);

    pointerTo(dryX + 3, dialY + 1);
    const auto hover = recorded(0);
    button(true);
    const int dragsBefore = pointer.drags;
    const auto drag = recorded(6);
    EXPECT_EQ(pointer.drags - dragsBefore, events);

    twxtest::XRequestRecorder recorder(window);
    for (int tick = 0; tick < quietTicks; ++tick)
        editor->timerCallback();
    recorder.stop();
    const auto quiet = recorder.repliesByRequest();
    EXPECT_TRUE(dial->isGestureOpen());
    button(false);

    auto total = [](const std::map<int, int>& byRequest)
    {
        int sum = 0;
        for (const auto& entry : byRequest)
            sum += entry.second;
        return sum;
    };
    EXPECT_LE(total(drag), total(hover)) << "moves:" << describe(hover) << "\ndrags:" << describe(drag);
    EXPECT_LE(total(quiet), quietTicks) << describe(quiet);
    EXPECT_GE(total(quiet), 1) << "a tick with no event asks whether the button was let go";
}
