// A paste from the preset menu on an X display, with other clients owning the clipboard or the selection
// of the text last marked (PRIMARY). Runs under Xvfb through tests/vst/run-under-xvfb.sh.
#include "editor/TWPresetMenu.h"
#include "plugin/TWXmlTextScanner.h"
#include "tests/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace
{
// Another client owning one selection, answering requests for its text as X clients do: the text in
// one property, as UTF8_STRING or STRING; or a client that never answers (a program hung or busy).
class SelectionOwner
{
public:
    SelectionOwner(const char* selectionName, std::string ownText, bool answering = true)
        : text(std::move(ownText)), answers(answering)
    {
        display = XOpenDisplay(nullptr);
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        selection = XInternAtom(display, selectionName, False);
        utf8 = XInternAtom(display, "UTF8_STRING", False);
        XSetSelectionOwner(display, selection, window, CurrentTime);
        owning = XGetSelectionOwner(display, selection) == window;
        worker = std::thread([this] { serve(); });
    }
    ~SelectionOwner()
    {
        stop.store(true);
        worker.join();
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    bool owns() const { return owning; }

private:
    void serve()
    {
        while (!stop.load())
        {
            while (XPending(display) > 0)
            {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == SelectionRequest && answers)
                    answer(event.xselectionrequest);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    void answer(const XSelectionRequestEvent& request)
    {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = request.display;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = None;
        if (request.target == utf8 || request.target == XA_STRING)
        {
            XChangeProperty(display, request.requestor, request.property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
            reply.xselection.property = request.property;
        }
        XSendEvent(display, request.requestor, False, NoEventMask, &reply);
        XFlush(display);
    }

    std::string text;
    bool answers;
    Display* display = nullptr;
    Window window = 0;
    Atom selection = None, utf8 = None;
    bool owning = false;
    std::atomic<bool> stop{false};
    std::thread worker;
};

class ClipboardOnX : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display: run through tests/vst/run-under-xvfb.sh";
        // The test's owners answer at once, but a loaded machine may keep their threads from running for a
        // long time: the paste waits for the answer, not for a time.
        auto environment = TWPresetMenu::defaultEnvironment();
        environment.pasteText = [] { return TWClipboardText::read(TWXmlTextScanner::maxBytes, 60000); };
        TWPresetMenu::setEnvironment(environment);
        processor = edtest::preparedProcessor();
        editor = std::make_unique<TWPluginEditor>(processor.get());
        processor->getStateAsText(saved);
        processor->setParameter(0, 0.9f);
        processor->getStateAsText(changed);
        ASSERT_NE(saved, changed);
    }

    // A paste from the preset menu: what it said, and whether the state is the saved one now.
    std::pair<std::string, bool> paste()
    {
        twtest::StdoutCapture out;
        TWPresetMenu::presetChosen(*editor, {}, TWPresetMenu::pasteId);
        juce::String now;
        processor->getStateAsText(now);
        return {out.text(), now == saved};
    }

    std::unique_ptr<TWPluginProcessor> processor;
    std::unique_ptr<TWPluginEditor> editor;
    juce::String saved, changed;
};
} // namespace

TEST_F(ClipboardOnX, APasteTakesTheClipboardAndNothingElse)
{
    const std::string state = saved.toStdString();
    const std::string tooLarge(1 << 20 | 1, 'a');

    {
        SCOPED_TRACE("only text last marked");
        SelectionOwner marked("PRIMARY", state);
        ASSERT_TRUE(marked.owns());
        EXPECT_EQ(paste(),
                  std::make_pair(std::string("TWPresetMenu::presetChosen: nothing to paste!\n"), false));
    }
    {
        SCOPED_TRACE("a clipboard too large, and text marked");
        SelectionOwner clipboard("CLIPBOARD", tooLarge);
        SelectionOwner marked("PRIMARY", state);
        ASSERT_TRUE(clipboard.owns());
        EXPECT_EQ(
            paste(),
            std::make_pair(std::string("TWPresetMenu::presetChosen: clipboard text too large to paste!\n"),
                           false));
    }
    {
        SCOPED_TRACE("a state on another client's clipboard");
        SelectionOwner clipboard("CLIPBOARD", state);
        ASSERT_TRUE(clipboard.owns());
        EXPECT_EQ(paste(), std::make_pair(std::string(), true));
    }
    {
        SCOPED_TRACE("a state copied in this process");
        TWPresetMenu::presetChosen(*editor, {}, TWPresetMenu::copyId);
        processor->setParameter(0, 0.9f);
        EXPECT_EQ(paste(), std::make_pair(std::string(), true));
    }
}

// A clipboard owner slow to answer (a busy program) is waited for as long as desktop programs wait, about a
// second: one that never answers leaves nothing to paste once that time is up, and not before.
TEST_F(ClipboardOnX, APasteWaitsAboutASecondForTheClipboardsOwner)
{
    TWPresetMenu::setEnvironment(TWPresetMenu::defaultEnvironment());
    SelectionOwner silent("CLIPBOARD", saved.toStdString(), false);
    ASSERT_TRUE(silent.owns());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(paste(), std::make_pair(std::string("TWPresetMenu::presetChosen: nothing to paste!\n"), false));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}
