// Opens the plug-in's editor through the VST module inside a host window on an X display where no window
// manager ever ran, compares what the window shows with the same editor rendered headless in this
// process, drives the dials with the X server's own pointer (a drag, a click, a drag cut short by the
// editor closing, a drag whose window the host hides) and closes everything again, watching what the
// host would: its edits, its keyboard focus, the X errors and what the editor leaves in the server. Runs
// under Xvfb through run-under-xvfb.sh.

#include "TWVstPlugin.h"
#include "plugin/TWPluginProcessor.h"
#include "tests/support/GuiHarness.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <poll.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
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

// Settle rounds that cover what the module does on its refresh timer even on a loaded machine: the
// waits below end as soon as what they wait for is there, and take this long only when it never comes.
constexpr int patientRounds = 250;

// Waits until the window shows the picture (the module paints at its idle calls, from its timers), then
// returns the last screenshot.
juce::Image awaitPicture(twvst::TWVstPlugin& plugin, Display* display, Window window,
                         const juce::Image& expected)
{
    juce::Image shot;
    for (int attempt = 0; attempt < patientRounds; ++attempt)
    {
        settle(plugin, display, 1);
        shot = grabWindow(display, window, expected.getWidth(), expected.getHeight());
        if (shot.isValid() && twtest::differingPixels(shot, expected) == 0)
            break;
    }
    return shot;
}

// Lets the module handle events until the pointer has left (x, y) in the window.
void awaitPointerMovedFrom(twvst::TWVstPlugin& plugin, Display* display, Window window, int x, int y)
{
    for (int attempt = 0; attempt < patientRounds; ++attempt)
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

void controlKey(Display* display, bool down)
{
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Control_L), down ? True : False, CurrentTime);
    XFlush(display);
}

// Xlib's error handler serves the whole process, the module's display connection included: every error is
// recorded here, where Xlib's default handler would end the process. A probe of this test's own requests
// is told apart by its display.
struct XErrors
{
    static int record(Display* display, XErrorEvent* event)
    {
        if (display == probing)
            probeFailed = true;
        else
            seen.push_back("error " + std::to_string(event->error_code) + " on request " +
                           std::to_string(event->request_code));
        return 0;
    }
    static inline std::vector<std::string> seen;
    static inline Display* probing = nullptr;
    static inline bool probeFailed = false;
};

// Whether the X server still holds the colormap: a query on a freed one fails.
bool colormapExists(Display* display, Colormap colormap)
{
    XErrors::probing = display;
    XErrors::probeFailed = false;
    XColor colour{};
    XQueryColor(display, colormap, &colour);
    XSync(display, False);
    XErrors::probing = nullptr;
    return !XErrors::probeFailed;
}

// Waits for an event of the type on the window, as this test's connection receives it. The X server sends
// it at once or never: ten seconds is only the limit for never.
bool awaitEvent(Display* display, Window window, int type, XEvent& event)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!XCheckTypedWindowEvent(display, window, type, &event))
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, 50);
    }
    return true;
}

Window focusedWindow(Display* display)
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus;
}

using Log = std::vector<twvst::TWVstHostEvent>;

// One gesture on the parameter holding at least one value: begin, automation, end. Each value sent is a
// change: none repeats the one before it.
bool isOneGesture(const Log& log, int index)
{
    if (log.size() < 3 || log.front().opcode != twvst::hostBeginEdit ||
        log.back().opcode != twvst::hostEndEdit)
        return false;
    for (size_t k = 0; k < log.size(); ++k)
        if (log[k].index != index ||
            ((k == 0 || k + 1 == log.size()) != (log[k].opcode != twvst::hostAutomate)) ||
            (k >= 2 && k + 1 < log.size() && log[k].value == log[k - 1].value))
            return false;
    return true;
}

// A press and release without an edit.
bool isEmptyGesture(const Log& log, int index)
{
    return log.size() == 2 && log[0].opcode == twvst::hostBeginEdit && log[1].opcode == twvst::hostEndEdit &&
           log[0].index == index && log[1].index == index;
}

// The host: a window of the editor's size on the test's display, holding the keyboard focus, and the
// module's plug-in with its edits recorded.
class VstEditorWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display: run through run-under-xvfb.sh";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        windowManagerAtoms = XInternAtom(display, "WM_PROTOCOLS", True) != None;
        XSetErrorHandler(&XErrors::record);
        XErrors::seen.clear();
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor));

        std::string error;
        auto module = twvst::TWVstModule::load(TW_VST_MODULE_PATH, error);
        ASSERT_NE(module, nullptr) << error;
        plugin = twvst::TWVstPlugin::create(module, error);
        ASSERT_NE(plugin, nullptr) << error;
        plugin->setSampleRate(44100.0);
        plugin->setBlockSize(512);
        plugin->resume();
        ASSERT_TRUE(plugin->hasFlag(effFlagsHasEditor));
        ASSERT_TRUE(plugin->editorRect(width, height));

        host = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                                   static_cast<unsigned>(height), 0, 0, 0);
        XStoreName(display, host, "quorvel-host");
        XMapWindow(display, host);
        XSync(display, False);
        XSetInputFocus(display, host, RevertToParent, CurrentTime);
        // The pointer rests away from the window, so no widget shows itself hovered.
        pointerTo(display, 600, 600);
        XSync(display, False);
    }

    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->closeEditor();
        plugin.reset();
        if (display != nullptr)
        {
            XSync(display, False);
            EXPECT_EQ(XErrors::seen, std::vector<std::string>()) << "X errors";
            if (host != 0)
                XDestroyWindow(display, host);
            XCloseDisplay(display);
        }
    }

    void settle(int rounds) { ::settle(*plugin, display, rounds); }

    // The window JUCE made for the editor inside the host's.
    Window editorWindow()
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (XQueryTree(display, host, &root, &parent, &children, &count) && count > 0)
            found = children[0];
        if (children != nullptr)
            XFree(children);
        return found;
    }

    Colormap editorColormap()
    {
        XWindowAttributes attributes{};
        const Window window = editorWindow();
        return window != 0 && XGetWindowAttributes(display, window, &attributes) ? attributes.colormap : None;
    }

    // Whether a colormap the editor's window used is left in the server now the editor is closed.
    bool leftBehind(Colormap colormap)
    {
        return colormap != DefaultColormap(display, DefaultScreen(display)) &&
               colormapExists(display, colormap);
    }

    // A press on a dial's centre and a drag up in steps, then what the host does before the release.
    void pressAndDrag(int x, int y, int steps = 2, int pixels = 4)
    {
        pointerTo(display, x, y);
        settle(2);
        leftButton(display, true);
        settle(2);
        for (int step = 1; step <= steps; ++step)
        {
            pointerTo(display, x, y - pixels * step);
            settle(1);
        }
    }

    // A click without moving; the previous press lies long enough before it to make no double-click.
    void click(int x, int y)
    {
        pointerTo(display, x, y);
        settle(12);
        leftButton(display, true);
        settle(2);
        leftButton(display, false);
        settle(2);
    }

    Display* display = nullptr;
    // Whether the atoms a window manager makes existed before the module came.
    bool windowManagerAtoms = false;
    std::unique_ptr<twvst::TWVstPlugin> plugin;
    Window host = 0;
    int width = 0, height = 0;
};

// The dials' centres in the window.
constexpr int dryX = 32, wetX = 96, dialY = 71;
} // namespace

TEST_F(VstEditorWindow, ShowsTheHeadlessPictureAndReportsADialDragToTheHost)
{
    // No window manager ever ran on this display, so none of its atoms exist: the module makes do.
    ASSERT_FALSE(windowManagerAtoms);
    Values values = {0.25f, 0.8f, 0.6f};
    for (int i = 0; i < 3; ++i)
        plugin->setParameter(i, values[(size_t)i]);
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 96);

    ASSERT_TRUE(plugin->openEditor(reinterpret_cast<void*>(host)));
    const juce::Image expected = headlessEditor(values);
    const juce::Image shot = awaitPicture(*plugin, display, host, expected);
    ASSERT_TRUE(shot.isValid());
    twtest::writeArtifact(shot, "vst-editor-window");
    EXPECT_EQ(twtest::differingPixels(shot, expected), 0) << "the window differs from the headless editor";
    Colormap colormap = editorColormap();

    // A press on the centre of the "wet mix" dial, a short drag up, the release.
    plugin->clearHostEvents();
    pressAndDrag(wetX, dialY, 5, 2);
    leftButton(display, false);
    // The dial puts the pointer back on its centre once it has handled the release; a click there
    // without moving changes nothing. A second press within the double-click time would be a double-click.
    awaitPointerMovedFrom(*plugin, display, host, wetX, dialY - 10);
    click(wetX, dialY);
    pointerTo(display, 600, 600);
    settle(2);

    // The host saw one gesture on "wet_mix" holding its new values, then the click's gesture, empty.
    const auto events = plugin->hostEvents();
    ASSERT_GE(events.size(), 5u);
    const Log drag(events.begin(), events.end() - 2), clicked(events.end() - 2, events.end());
    EXPECT_TRUE(isOneGesture(drag, 1));
    EXPECT_TRUE(isEmptyGesture(clicked, 1));
    const float edited = drag[drag.size() - 2].value;
    EXPECT_GT(edited, values[1]);
    EXPECT_FLOAT_EQ(plugin->getParameter(1), edited);
    // The presses left the keyboard focus where it was: keys still reach the host.
    EXPECT_EQ(focusedWindow(display), host);

    // And the window shows the dial at the value the host holds.
    values[1] = edited;
    const juce::Image expectedAfterDrag = headlessEditor(values);
    const juce::Image afterDrag = awaitPicture(*plugin, display, host, expectedAfterDrag);
    twtest::writeArtifact(afterDrag, "vst-editor-window-after-drag");
    EXPECT_EQ(twtest::differingPixels(afterDrag, expectedAfterDrag), 0);

    // The host closes the editor in the middle of a drag (the release then reaches the host's window) and
    // opens it again: the host saw the gesture end, and the new editor's first drag reaches it. Each
    // window's colormap goes with it.
    auto dragWetMix = [&](bool closeBeforeRelease)
    {
        pressAndDrag(wetX, dialY, 1, 6);
        settle(1);
        if (closeBeforeRelease)
            plugin->closeEditor();
        leftButton(display, false);
        settle(2);
    };
    plugin->clearHostEvents();
    dragWetMix(true);
    EXPECT_TRUE(isOneGesture(plugin->hostEvents(), 1)) << "the drag cut short by closing";
    EXPECT_FALSE(leftBehind(colormap)) << "the closed editor's colormap";
    ASSERT_TRUE(plugin->openEditor(reinterpret_cast<void*>(host)));
    settle(2);
    colormap = editorColormap();
    plugin->clearHostEvents();
    dragWetMix(false);
    EXPECT_TRUE(isOneGesture(plugin->hostEvents(), 1)) << "the reopened editor's first drag";
    EXPECT_EQ(focusedWindow(display), host);
    plugin->closeEditor();
    XSync(display, False);
    EXPECT_FALSE(leftBehind(colormap)) << "the reopened editor's colormap";
}

// The host hides its window during a drag on the "dry mix" dial, the button is let go while it is hidden,
// and the window comes back under the pointer: the host sees the gesture end, moving the pointer over the
// editor edits nothing, and the next click is a click. The host goes on idling the editor while its window
// is hidden, or stops until it shows it again.
TEST_F(VstEditorWindow, AWindowHiddenMidDragEndsTheGesture)
{
    for (int i = 0; i < 3; ++i)
        plugin->setParameter(i, 0.5f);
    ASSERT_TRUE(plugin->openEditor(reinterpret_cast<void*>(host)));
    settle(4);
    for (const bool idleWhileHidden : {true, false})
    {
        SCOPED_TRACE(idleWhileHidden ? "idled while hidden" : "not idled while hidden");
        plugin->clearHostEvents();
        pressAndDrag(dryX, dialY);
        XUnmapWindow(display, host);
        XSync(display, False);
        if (idleWhileHidden)
            settle(4);
        leftButton(display, false);
        XSync(display, False);
        if (idleWhileHidden)
            settle(2);
        XMapWindow(display, host);
        XSync(display, False);
        settle(2);
        for (int step = 1; step <= 4; ++step)
        {
            pointerTo(display, dryX + 3 * step, dialY - 8);
            settle(1);
        }
        EXPECT_TRUE(isOneGesture(plugin->hostEvents(), 0));
        const float value = plugin->getParameter(0);
        EXPECT_GT(value, 0.5f);

        plugin->clearHostEvents();
        click(dryX, dialY);
        EXPECT_TRUE(isEmptyGesture(plugin->hostEvents(), 0));
        EXPECT_FLOAT_EQ(plugin->getParameter(0), value);
    }
}

// As above, but the host idles the editor neither while its window is hidden nor before the user, the
// window back, presses at once on the "wet mix" dial and drags it: JUCE, which never saw the release
// either, hands that press and drag over as part of the old drag. The "dry mix" dial's gesture ends where
// it was; the drag on the other dial does not move it.
TEST_F(VstEditorWindow, APressRightAfterAnUnseenReleaseMovesNotTheDialOfTheOldDrag)
{
    for (int i = 0; i < 3; ++i)
        plugin->setParameter(i, 0.5f);
    ASSERT_TRUE(plugin->openEditor(reinterpret_cast<void*>(host)));
    settle(4);
    plugin->clearHostEvents();
    pressAndDrag(dryX, dialY);
    const float dragged = plugin->getParameter(0);
    EXPECT_GT(dragged, 0.5f);
    XUnmapWindow(display, host);
    XSync(display, False);
    leftButton(display, false);
    XMapWindow(display, host);
    XSync(display, False);
    pointerTo(display, wetX, dialY);
    leftButton(display, true);
    for (int step = 1; step <= 3; ++step)
        pointerTo(display, wetX, dialY + 4 * step);
    leftButton(display, false);
    settle(6);

    auto events = plugin->hostEvents();
    events.erase(std::remove_if(events.begin(), events.end(),
                                [](const twvst::TWVstHostEvent& e) { return e.index != 0; }),
                 events.end());
    EXPECT_TRUE(isOneGesture(events, 0));
    EXPECT_FLOAT_EQ(plugin->getParameter(0), dragged);
}

// A drag on the "dry mix" dial goes on past the window's edge with the button held, through several
// refreshes, and Ctrl pressed midway (the editor has no keyboard focus) returns the dial to its default
// within the drag, which goes on from there: one gesture, ended by the release outside the window.
TEST_F(VstEditorWindow, ADragGoesOnPastTheWindowsEdgeAndCtrlResetsWithinIt)
{
    for (int i = 0; i < 3; ++i)
        plugin->setParameter(i, 0.8f);
    ASSERT_TRUE(plugin->openEditor(reinterpret_cast<void*>(host)));
    settle(4);
    plugin->clearHostEvents();
    pressAndDrag(dryX, dialY);
    for (const int y : {height + 20, height + 50})
    {
        pointerTo(display, dryX, y);
        settle(4);
    }
    controlKey(display, true);
    pointerTo(display, dryX, height + 60);
    settle(2);
    controlKey(display, false);
    pointerTo(display, dryX, height + 70);
    settle(2);
    leftButton(display, false);
    settle(2);
    // Back over the window: hovering edits nothing.
    pointerTo(display, dryX + 10, dialY);
    settle(2);

    const auto events = plugin->hostEvents();
    ASSERT_TRUE(isOneGesture(events, 0));
    std::vector<float> sent;
    for (const auto& event : events)
        if (event.opcode == twvst::hostAutomate)
            sent.push_back(event.value);
    ASSERT_GE(sent.size(), 4u);
    EXPECT_LT(sent[sent.size() - 3], 0.8f) << "the drag went on outside the window";
    EXPECT_EQ(sent[sent.size() - 2], 0.5f) << "the reset";
    EXPECT_LT(sent.back(), 0.5f) << "the drag went on from the default";
    EXPECT_EQ(plugin->getParameter(0), sent.back());
}

// Every editor window's colormap goes with it, whichever visual JUCE chose for the window: the screen's
// default one, or another (a 32-bit one, on a screen of 16 bits) that the default colormap cannot serve.
TEST_F(VstEditorWindow, EachEditorWindowsColormapGoesWithIt)
{
    for (int open = 0; open < 3; ++open)
    {
        ASSERT_TRUE(plugin->openEditor(reinterpret_cast<void*>(host)));
        settle(2);
        const Colormap colormap = editorColormap();
        EXPECT_NE(colormap, (Colormap)None) << "the open window has a colormap";
        click(dryX, dialY);
        plugin->closeEditor();
        XSync(display, False);
        EXPECT_FALSE(leftBehind(colormap)) << "after open " << open;
    }
}

// Keys typed while the pointer rests on the editor reach the host's window, which holds the keyboard focus,
// exactly as they do with the pointer elsewhere: the editor takes no keys (a host's space bar starts its
// transport, whatever the pointer is over).
TEST_F(VstEditorWindow, KeysTypedOverTheEditorReachTheHostsWindow)
{
    XSelectInput(display, host, KeyPressMask | KeyReleaseMask);
    ASSERT_TRUE(plugin->openEditor(reinterpret_cast<void*>(host)));
    settle(4);
    const KeyCode space = XKeysymToKeycode(display, XK_space);
    const struct
    {
        const char* where;
        int x, y;
    } places[] = {{"away from the window", 600, 600},
                  {"over a dial", dryX, dialY},
                  {"over the scope", 244, 64},
                  {"over the masthead", 150, 16}};
    for (const auto& place : places)
    {
        SCOPED_TRACE(place.where);
        pointerTo(display, place.x, place.y);
        settle(1);
        XTestFakeKeyEvent(display, space, True, CurrentTime);
        XTestFakeKeyEvent(display, space, False, CurrentTime);
        XSync(display, False);
        XEvent event{};
        ASSERT_TRUE(awaitEvent(display, host, KeyPress, event)) << "the host got no key press";
        EXPECT_EQ(event.xkey.keycode, space);
        ASSERT_TRUE(awaitEvent(display, host, KeyRelease, event)) << "the host got no key release";
        EXPECT_EQ(event.xkey.keycode, space);
    }
    EXPECT_EQ(focusedWindow(display), host);
}

// A host whose toolkit destroys the window it gave the editor before it closes the editor (closing a
// plug-in's window through the window manager does this in some toolkits), in the middle of a drag. It goes
// on idling the editor while its automation moves the dials, or closes the editor at once. The host sees
// the drag end, and no X error reaches it then, when it closes the editor, nor when it opens the editor
// again in a new window (the module then reads whatever its connection was sent).
TEST_F(VstEditorWindow, AParentWindowDestroyedBeforeTheEditorClosesEndsTheDragQuietly)
{
    for (const bool idled : {true, false})
    {
        SCOPED_TRACE(idled ? "idled before closing" : "closed at once");
        for (int i = 0; i < 3; ++i)
            plugin->setParameter(i, 0.5f);
        ASSERT_TRUE(plugin->openEditor(reinterpret_cast<void*>(host)));
        settle(4);
        plugin->clearHostEvents();
        pressAndDrag(dryX, dialY);
        XDestroyWindow(display, host);
        XSync(display, False);
        if (idled)
            for (int round = 0; round < 10; ++round)
            {
                plugin->setParameter(1, 0.1f * static_cast<float>(round));
                settle(1);
            }
        else
            plugin->closeEditor();
        auto events = plugin->hostEvents();
        // Only the dial's gesture: the host's own automation is not sent back.
        events.erase(std::remove_if(events.begin(), events.end(),
                                    [](const twvst::TWVstHostEvent& e) { return e.index != 0; }),
                     events.end());
        EXPECT_TRUE(isOneGesture(events, 0)) << "the drag ended with the window";
        EXPECT_EQ(XErrors::seen, std::vector<std::string>()) << "X errors while idling";
        leftButton(display, false);
        settle(2);
        plugin->closeEditor();
        XSync(display, False);
        EXPECT_EQ(XErrors::seen, std::vector<std::string>()) << "X errors when closing";

        host = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                                   static_cast<unsigned>(height), 0, 0, 0);
        XMapWindow(display, host);
        XSync(display, False);
        ASSERT_TRUE(plugin->openEditor(reinterpret_cast<void*>(host)));
        settle(4);
        plugin->closeEditor();
        XSync(display, False);
        EXPECT_EQ(XErrors::seen, std::vector<std::string>()) << "X errors after opening again";
    }
}
