// The editor's menus as real windows on an X display. Runs under Xvfb through tests/vst/run-under-xvfb.sh.
#include "editor/TWPluginEditor.h"
#include "editor/TWPresetMenu.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/support/GuiHarness.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <memory>

// A host closes the editor while one of its menus is open: the menu goes with it.
TEST(EditorMenusOnX, AMenuLeftOpenClosesWithTheEditor)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display: run through tests/vst/run-under-xvfb.sh";
    TWPresetMenu::setEnvironment(TWPresetMenu::defaultEnvironment());
    auto processor = edtest::preparedProcessor();
    auto& desktop = juce::Desktop::getInstance();
    const int windows = desktop.getNumComponents();
    for (const bool presetMenu : {true, false})
    {
        SCOPED_TRACE(presetMenu ? "preset menu" : "scale menu");
        auto editor = std::make_unique<edtest::MenuEditor>(processor.get());
        editor->addToDesktop(0);
        editor->setVisible(true);
        // As the press on the menu's button does: JUCE takes its process for the active one, without
        // which an open menu closes at once.
        editor->getPeer()->grabFocus();
        const int editorWindows = desktop.getNumComponents();
        {
            twtest::StdoutCapture quiet;
            presetMenu ? editor->showPresetMenu() : editor->showScaleMenu();
        }
        EXPECT_TRUE(
            twtest::dispatchMessagesUntil([&] { return desktop.getNumComponents() == editorWindows + 1; }))
            << "the menu opened";
        // A menu that takes its process for an inactive one closes by itself, at its next check.
        twtest::dispatchMessagesFor(100);
        EXPECT_EQ(desktop.getNumComponents(), editorWindows + 1) << "the menu stayed open";
        editor.reset();
        EXPECT_TRUE(twtest::dispatchMessagesUntil([&] { return desktop.getNumComponents() == windows; }))
            << "the menu closed";
        juce::PopupMenu::dismissAllActiveMenus();
        twtest::dispatchPendingMessages();
    }
}

// The editor inside a host's window that holds the keyboard focus, as the VST wrapper puts it there. A menu
// opened by a click on its button takes the keys typed with the pointer still over the editor (Escape
// closes it), as a menu does; once it is closed, the same keys reach the host's window again.
TEST(EditorMenusOnX, AnOpenMenuTakesTheKeysTypedOverTheEditor)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display: run through tests/vst/run-under-xvfb.sh";
    TWPresetMenu::setEnvironment(TWPresetMenu::defaultEnvironment());
    auto processor = edtest::preparedProcessor();
    auto& desktop = juce::Desktop::getInstance();
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    constexpr int hostX = 100, hostY = 100;
    const Window host =
        XCreateSimpleWindow(display, DefaultRootWindow(display), hostX, hostY, 300, 96, 0, 0, 0);
    XSelectInput(display, host, KeyPressMask);
    XMapWindow(display, host);
    XSync(display, False);
    XSetInputFocus(display, host, RevertToParent, CurrentTime);
    auto editor = std::make_unique<edtest::MenuEditor>(processor.get());
    editor->preset()->setBounds(200, 40, 80, 20);
    juce::Component wrapper;
    wrapper.setSize(300, 96);
    wrapper.addAndMakeVisible(*editor);
    wrapper.addToDesktop(0, reinterpret_cast<void*>(host));
    wrapper.setVisible(true);
    const int windows = desktop.getNumComponents();
    // Whether any client asks the server for the keys typed over the editor's window.
    auto editorTakesKeys = [&]
    {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display,
                                    (Window)(juce::pointer_sized_uint)wrapper.getPeer()->getNativeHandle(),
                                    &attributes) &&
               (attributes.all_event_masks & KeyPressMask) != 0;
    };

    const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
    auto typeEscape = [&]
    {
        XTestFakeKeyEvent(display, escape, True, CurrentTime);
        XTestFakeKeyEvent(display, escape, False, CurrentTime);
        XSync(display, False);
    };
    // Whether the host's window was sent a key press; the server sends it at once or never.
    auto hostGotKey = [&]
    {
        twtest::dispatchMessagesFor(100);
        XSync(display, False);
        XEvent event;
        bool got = false;
        while (XCheckTypedWindowEvent(display, host, KeyPress, &event))
            got = true;
        return got;
    };
    XTestFakeMotionEvent(display, -1, hostX + 240, hostY + 50, CurrentTime);
    XSync(display, False);
    twtest::dispatchMessagesFor(100);
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
        {
            twtest::StdoutCapture quiet;
            ASSERT_TRUE(
                twtest::dispatchMessagesUntil([&] { return desktop.getNumComponents() == windows + 1; }))
                << "the menu opened";
        }
        ASSERT_TRUE(twtest::dispatchMessagesUntil([&] { return editorTakesKeys(); }));
        typeEscape();
        EXPECT_TRUE(twtest::dispatchMessagesUntil([&] { return desktop.getNumComponents() == windows; }))
            << "Escape closed the menu";
        EXPECT_FALSE(hostGotKey()) << "the menu's key reached the host";
        juce::PopupMenu::dismissAllActiveMenus();
        twtest::dispatchMessagesUntil([&] { return desktop.getNumComponents() == windows; });
        EXPECT_TRUE(twtest::dispatchMessagesUntil([&] { return !editorTakesKeys(); }));
        typeEscape();
        EXPECT_TRUE(hostGotKey()) << "with no menu open, the key reaches the host";
    }
    wrapper.removeFromDesktop();
    editor.reset();
    XDestroyWindow(display, host);
    XCloseDisplay(display);
}
