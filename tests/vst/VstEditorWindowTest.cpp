// Opens the plug-in's editor through the VST module inside a host window on an X display, compares what
// the window shows with the same editor rendered headless in this process, drives a dial with the X
// server's own pointer (a drag, a click, a drag cut short by the editor closing) and closes everything
// again. Runs under Xvfb through run-under-xvfb.sh.

#include "TWVstPlugin.h"
#include "plugin/TWPluginProcessor.h"
#include "tests/support/GuiHarness.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using Values = std::array<float, 3>;

juce::Image grabWindow(Display* display, Window window, int width, int height)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    XImage* shot = XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                             static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (shot == nullptr)
        return {};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const unsigned long p = XGetPixel(shot, x, y);
            image.setPixelAt(x, y,
                             juce::Colour(static_cast<juce::uint8>((p >> 16) & 0xff),
                                          static_cast<juce::uint8>((p >> 8) & 0xff),
                                          static_cast<juce::uint8>(p & 0xff)));
        }
    XDestroyImage(shot);
    return image;
}

// The product's editor over a processor of this process at the given values, painted with the software
// renderer after one refresh tick: what the window must show when the module's processor holds them.
juce::Image headlessEditor(const Values& values)
{
    twtest::StdoutCapture quiet;
    TWPluginProcessor processor;
    processor.setPlayConfigDetails(2, 2, 44100.0, 512);
    processor.prepareToPlay(44100.0, 512);
    for (int i = 0; i < 3; ++i)
        processor.setParameter(i, values[(size_t)i]);
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    if (auto* timer = dynamic_cast<juce::Timer*>(editor.get()))
        timer->timerCallback();
    return twtest::renderComponent(*editor, 1.0f, juce::Colours::black);
}

// Lets the module's message thread handle what the X server sent it and repaint.
void settle(twvst::TWVstPlugin& plugin, Display* display, int rounds)
{
    for (int i = 0; i < rounds; ++i)
    {
        plugin.idleEditor();
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
}

// Waits until the window shows the picture (the module paints on its own thread), then returns the
// last screenshot.
juce::Image awaitPicture(twvst::TWVstPlugin& plugin, Display* display, Window window,
                         const juce::Image& expected)
{
    juce::Image shot;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        settle(plugin, display, 1);
        shot = grabWindow(display, window, expected.getWidth(), expected.getHeight());
        if (shot.isValid() && twtest::differingPixels(shot, expected) == 0)
            break;
    }
    return shot;
}

// Lets the module handle events until the pointer has left (x, y) in the window, for at most about
// four seconds.
void awaitPointerMovedFrom(twvst::TWVstPlugin& plugin, Display* display, Window window, int x, int y)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        settle(plugin, display, 1);
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, winX = 0, winY = 0;
        unsigned int mask = 0;
        if (XQueryPointer(display, window, &root, &child, &rootX, &rootY, &winX, &winY, &mask) &&
            (winX != x || winY != y))
            return;
    }
}

// Pointer events through the X server's test extension: the server handles them as a user's mouse.
void pointerTo(Display* display, int x, int y)
{
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XFlush(display);
}

void leftButton(Display* display, bool down)
{
    XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
    XFlush(display);
}
} // namespace

TEST(VstEditorWindow, ShowsTheHeadlessPictureAndReportsADialDragToTheHost)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display: run through run-under-xvfb.sh";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor));

    std::string error;
    auto module = twvst::TWVstModule::load(TW_VST_MODULE_PATH, error);
    ASSERT_NE(module, nullptr) << error;
    auto plugin = twvst::TWVstPlugin::create(module, error);
    ASSERT_NE(plugin, nullptr) << error;
    plugin->setSampleRate(44100.0);
    plugin->setBlockSize(512);
    plugin->resume();
    Values values = {0.25f, 0.8f, 0.6f};
    for (int i = 0; i < 3; ++i)
        plugin->setParameter(i, values[(size_t)i]);

    ASSERT_TRUE(plugin->hasFlag(effFlagsHasEditor));
    int width = 0, height = 0;
    ASSERT_TRUE(plugin->editorRect(width, height));
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 96);

    const Window host =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), 0, 0, 0);
    XStoreName(display, host, "quorvel-host");
    XMapWindow(display, host);
    XSync(display, False);
    // The pointer rests away from the window, so no widget shows itself hovered.
    pointerTo(display, 600, 600);
    ASSERT_TRUE(plugin->openEditor(reinterpret_cast<void*>(host)));

    const juce::Image expected = headlessEditor(values);
    const juce::Image shot = awaitPicture(*plugin, display, host, expected);
    ASSERT_TRUE(shot.isValid());
    twtest::writeArtifact(shot, "vst-editor-window");
    EXPECT_EQ(twtest::differingPixels(shot, expected), 0) << "the window differs from the headless editor";

    // A press on the centre of the "wet mix" dial (at (96, 71) in the window), a short drag up, the
    // release.
    const int dialX = 96, dialY = 71;
    plugin->clearHostEvents();
    pointerTo(display, dialX, dialY);
    settle(*plugin, display, 2);
    leftButton(display, true);
    settle(*plugin, display, 2);
    for (int step = 1; step <= 5; ++step)
    {
        pointerTo(display, dialX, dialY - 2 * step);
        settle(*plugin, display, 1);
    }
    leftButton(display, false);
    // The dial puts the pointer back on its centre once it has handled the release; a click there
    // without moving changes nothing. A second press within the double-click time would be a double-click.
    awaitPointerMovedFrom(*plugin, display, host, dialX, dialY - 10);
    settle(*plugin, display, 12);
    leftButton(display, true);
    settle(*plugin, display, 2);
    leftButton(display, false);
    settle(*plugin, display, 2);
    pointerTo(display, 600, 600);
    settle(*plugin, display, 2);

    // The host saw one gesture on "wet_mix" holding its new values, then the click's gesture, empty.
    using Log = std::vector<twvst::TWVstHostEvent>;
    auto isOneGesture = [](const Log& log)
    {
        if (log.size() < 3 || log.front().opcode != twvst::hostBeginEdit ||
            log.back().opcode != twvst::hostEndEdit)
            return false;
        for (size_t k = 0; k < log.size(); ++k)
            if (log[k].index != 1 ||
                ((k == 0 || k + 1 == log.size()) != (log[k].opcode != twvst::hostAutomate)))
                return false;
        return true;
    };
    const auto events = plugin->hostEvents();
    ASSERT_GE(events.size(), 5u);
    const Log drag(events.begin(), events.end() - 2), click(events.end() - 2, events.end());
    EXPECT_TRUE(isOneGesture(drag));
    EXPECT_EQ(click.front().opcode, twvst::hostBeginEdit);
    EXPECT_EQ(click.back().opcode, twvst::hostEndEdit);
    const float edited = drag[drag.size() - 2].value;
    EXPECT_GT(edited, values[1]);
    EXPECT_FLOAT_EQ(plugin->getParameter(1), edited);

    // And the window shows the dial at the value the host holds.
    values[1] = edited;
    const juce::Image expectedAfterDrag = headlessEditor(values);
    const juce::Image afterDrag = awaitPicture(*plugin, display, host, expectedAfterDrag);
    twtest::writeArtifact(afterDrag, "vst-editor-window-after-drag");
    EXPECT_EQ(twtest::differingPixels(afterDrag, expectedAfterDrag), 0);

    // The host closes the editor in the middle of a drag (the release then reaches the host's window) and
    // opens it again: the host saw the gesture end, and the new editor's first drag reaches it.
    auto dragWetMix = [&](bool closeBeforeRelease)
    {
        pointerTo(display, dialX, dialY);
        settle(*plugin, display, 2);
        leftButton(display, true);
        settle(*plugin, display, 2);
        pointerTo(display, dialX, dialY - 6);
        settle(*plugin, display, 2);
        if (closeBeforeRelease)
            plugin->closeEditor();
        leftButton(display, false);
        settle(*plugin, display, 2);
    };
    plugin->clearHostEvents();
    dragWetMix(true);
    EXPECT_TRUE(isOneGesture(plugin->hostEvents())) << "the drag cut short by closing";
    ASSERT_TRUE(plugin->openEditor(reinterpret_cast<void*>(host)));
    settle(*plugin, display, 2);
    plugin->clearHostEvents();
    dragWetMix(false);
    EXPECT_TRUE(isOneGesture(plugin->hostEvents())) << "the reopened editor's first drag";

    plugin->closeEditor();
    XSync(display, False);
    plugin.reset();
    XDestroyWindow(display, host);
    XCloseDisplay(display);
}
