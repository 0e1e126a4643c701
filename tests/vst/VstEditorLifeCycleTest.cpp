// The editor through a host's life, on an X display: asked to open in no window, and left open when the
// effect is closed. The host's process must live on. Runs under Xvfb through run-under-xvfb.sh.

#include "VstTestHost.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;
using twvsttest::dispatch;

// Processes 512-frame blocks of noise on a thread of its own until stopped.
class AudioThread
{
public:
    explicit AudioThread(AEffect* effect)
        : thread(
              [this, effect]
              {
                  std::vector<float> inL(512, 0.25f), inR(512, -0.25f), outL(512), outR(512);
                  float* ins[2] = {inL.data(), inR.data()};
                  float* outs[2] = {outL.data(), outR.data()};
                  while (!stop.load())
                  {
                      effect->processReplacing(effect, ins, outs, 512);
                      std::this_thread::sleep_for(1ms);
                  }
              })
    {
    }
    ~AudioThread()
    {
        stop.store(true);
        thread.join();
    }

private:
    std::atomic<bool> stop{false};
    std::thread thread;
};

// Xlib's error handler serves the whole process, the module's display connection included: every error is
// recorded here, where Xlib's default handler (or a toolkit's) would end the host.
std::vector<std::string> xErrors;

int recordXError(Display*, XErrorEvent* event)
{
    xErrors.push_back("error " + std::to_string(event->error_code) + " on request " +
                      std::to_string(event->request_code));
    return 0;
}
// A mapped top-level window of the size the editor asks for, as a host gives the editor; 0 if the editor
// gives no size.
Window hostWindowFor(Display* display, AEffect* effect)
{
    ERect* rect = nullptr;
    dispatch(effect, effEditGetRect, 0, &rect);
    if (rect == nullptr)
        return 0;
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0,
                                              static_cast<unsigned>(rect->right - rect->left),
                                              static_cast<unsigned>(rect->bottom - rect->top), 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    return window;
}
} // namespace

// A host that closes an effect while its editor is open, as hosts do when a track is deleted with the
// plug-in's window showing: audio runs, the editor opens in a host window and idles, the effect is suspended
// and closed without its editor being closed first, on the thread that opened the editor or on another.
TEST(VstEditorLifeCycle, ClosingAnEffectWithItsEditorOpenLeavesTheHostRunning)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display: run through run-under-xvfb.sh";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const auto& module = twvsttest::theModule();
    ASSERT_NE(module, nullptr);

    // The module's message thread dies some milliseconds after a close that left the editor behind, and not
    // every time: several rounds make that near certain.
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE(testing::Message() << "round " << round);
        AEffect* effect = module->entryPoint()(twvsttest::bareHost);
        ASSERT_NE(effect, nullptr);
        ASSERT_TRUE(effect->flags & effFlagsHasEditor);
        dispatch(effect, effOpen);
        dispatch(effect, effSetSampleRate, 0, nullptr, 48000.0f);
        dispatch(effect, effSetBlockSize, 512);
        dispatch(effect, effMainsChanged, 1);
        const Window window = hostWindowFor(display, effect);
        ASSERT_NE(window, 0u);
        {
            AudioThread audio(effect);
            EXPECT_EQ(dispatch(effect, effEditOpen, 0, reinterpret_cast<void*>(window)), 1);
            // Parameter changes keep repaints of the editor pending.
            for (int idle = 0; idle < 5; ++idle)
            {
                effect->setParameter(effect, 1, 0.1f * static_cast<float>(idle));
                dispatch(effect, effEditIdle);
                std::this_thread::sleep_for(3ms);
            }
            effect->setParameter(effect, 1, 0.9f);
        }
        dispatch(effect, effMainsChanged, 0);
        if (round % 2 == 0)
            dispatch(effect, effClose);
        else
            std::thread([effect] { dispatch(effect, effClose); }).join();
        std::this_thread::sleep_for(100ms);
        XDestroyWindow(display, window);
        XSync(display, False);
    }
    XCloseDisplay(display);
}

// A host that asks for the editor without a window to put it in: there is no editor to open (JUCE would
// hand the X server a null parent, and Xlib ends the process on the error).
TEST(VstEditorLifeCycle, AnEditorAskedToOpenInNoWindowIsNotOpened)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display: run through run-under-xvfb.sh";
    const auto& module = twvsttest::theModule();
    ASSERT_NE(module, nullptr);
    AEffect* effect = module->entryPoint()(twvsttest::bareHost);
    ASSERT_NE(effect, nullptr);
    dispatch(effect, effOpen);
    EXPECT_EQ(dispatch(effect, effEditOpen, 0, nullptr), 0);
    dispatch(effect, effEditIdle);
    dispatch(effect, effEditClose);
    dispatch(effect, effClose);
}

// A host that destroys its window while the editor paints into it for the first time (JUCE's message thread
// paints between the host's calls): the window goes between the paint's requests, and what they leave
// behind fails too when the editor closes. No X error reaches the host. The moment varies by some
// hundreds of microseconds from round to round, so that some rounds land inside the paint.
TEST(VstEditorLifeCycle, AWindowDestroyedDuringTheFirstPaintSendsTheHostNoError)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display: run through run-under-xvfb.sh";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    xErrors.clear();
    const auto previousHandler = XSetErrorHandler(&recordXError);
    const auto& module = twvsttest::theModule();
    ASSERT_NE(module, nullptr);
    for (int round = 0; round < 150; ++round)
    {
        SCOPED_TRACE(testing::Message() << "round " << round);
        AEffect* effect = twvsttest::makeRunningEffect(twvsttest::bareHost, 512);
        ASSERT_NE(effect, nullptr);
        const Window window = hostWindowFor(display, effect);
        ASSERT_NE(window, 0u);
        EXPECT_EQ(dispatch(effect, effEditOpen, 0, reinterpret_cast<void*>(window)), 1);
        for (int idle = 0; idle < 10; ++idle)
        {
            effect->setParameter(effect, idle % 3, 0.1f * static_cast<float>(idle));
            dispatch(effect, effEditIdle);
            std::this_thread::sleep_for(2ms);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(250 * (round % 8)));
        XDestroyWindow(display, window);
        XSync(display, False);
        dispatch(effect, effEditClose);
        dispatch(effect, effMainsChanged, 0);
        dispatch(effect, effClose);
        XSync(display, False);
        ASSERT_EQ(xErrors, std::vector<std::string>()) << "X errors";
    }
    XSetErrorHandler(previousHandler);
    XCloseDisplay(display);
}
