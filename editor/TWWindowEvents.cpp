// JUCE's way of reaching its X display from outside its own module.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/TWWindowEvents.h"

#if JUCE_LINUX || JUCE_BSD
// Not part of JUCE's public headers: how a plug-in runs JUCE's callback for one of its descriptors.
#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace
{
::Display* waitingDisplay()
{
    auto* windows = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windows != nullptr ? windows->getDisplay() : nullptr;
    if (display == nullptr)
        return nullptr;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    return juce::X11Symbols::getInstance()->xEventsQueued(display, QueuedAlready) > 0 ? display : nullptr;
}
} // namespace

void dispatchWaitingWindowEvents()
{
    if (waitingDisplay() == nullptr)
        return;
    juce::MessageManager::callAsync(
        []
        {
            // The display's own callback takes every queued event, as when its connection has data.
            if (auto* display = waitingDisplay())
                juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(
                    juce::X11Symbols::getInstance()->xConnectionNumber(display));
        });
}
#else
void dispatchWaitingWindowEvents() {}
#endif
