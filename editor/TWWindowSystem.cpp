// JUCE's way of reaching its X display from outside its own module.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/TWWindowSystem.h"

#include <atomic>

namespace
{
// Whether the platform layer knows the buttons itself: JUCE keeps that to its window peers.
struct PlatformButtons : juce::ComponentPeer
{
    static bool known() { return getNativeRealtimeModifiers != nullptr; }
};

bool platformSaysReleased()
{
    return PlatformButtons::known() &&
           !juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown();
}
} // namespace

#if JUCE_LINUX || JUCE_BSD
#include <X11/Xproto.h>

namespace
{
::Display* juceDisplay(bool create)
{
    auto* windows =
        create ? juce::XWindowSystem::getInstance() : juce::XWindowSystem::getInstanceWithoutCreating();
    return windows != nullptr ? windows->getDisplay() : nullptr;
}

::Window windowOf(const juce::ComponentPeer& peer)
{
    return (::Window)(juce::pointer_sized_uint)peer.getNativeHandle();
}

// Xlib calls JUCE does not load, from the library JUCE loaded (the same one: it is opened once).
void* x11Function(const char* name)
{
    static juce::DynamicLibrary library = []
    {
        juce::DynamicLibrary lib;
        if (!lib.open("libX11.so.6"))
            lib.open("libX11.so");
        return lib;
    }();
    return library.getFunction(name);
}

using SetWindowColormap = int (*)(::Display*, ::Window, Colormap);
using CheckIfEvent = Bool (*)(::Display*, XEvent*, Bool (*)(::Display*, XEvent*, XPointer), XPointer);
using EventHook = Bool (*)(::Display*, XEvent*, xEvent*);
using SetEventHook = EventHook (*)(::Display*, int, EventHook);

constexpr unsigned int buttonMasks = Button1Mask | Button2Mask | Button3Mask;

// What Xlib's hooks on JUCE's display note while Xlib reads the connection, on whichever thread reads it,
// with the display locked. The hooks are set with JUCE's display lock held, so no other thread is in
// Xlib meanwhile. Never deleted: Xlib may read the connection until JUCE closes it.
struct DisplayWatch
{
    EventHook previousEvent[LASTEvent] = {};
    // The buttons held after the newest pointer event read; -1 until one is read.
    std::atomic<int> buttons{-1};

    static DisplayWatch& get()
    {
        static auto* watch = new DisplayWatch();
        return *watch;
    }
};

unsigned int maskOf(unsigned int button)
{
    return button >= 1 && button <= 5 ? Button1Mask << (button - 1) : 0;
}

Bool noteEvent(::Display* display, XEvent* event, xEvent* wire)
{
    auto& watch = DisplayWatch::get();
    const auto previous = watch.previousEvent[wire->u.u.type & 0x7f];
    if (previous == nullptr || !previous(display, event, wire))
        return False;
    switch (event->type)
    {
    case MotionNotify:
        watch.buttons = (int)(event->xmotion.state & buttonMasks);
        break;
    case ButtonPress: // the state is the one before the event
        watch.buttons = (int)((event->xbutton.state | maskOf(event->xbutton.button)) & buttonMasks);
        break;
    case ButtonRelease:
        watch.buttons = (int)(event->xbutton.state & ~maskOf(event->xbutton.button) & buttonMasks);
        break;
    case EnterNotify:
    case LeaveNotify:
        watch.buttons = (int)(event->xcrossing.state & buttonMasks);
        break;
    default:
        break;
    }
    return True;
}

// Sets the hooks on JUCE's display, once per display; JUCE's display lock held. A display that does not
// have them is a new connection (JUCE may open one at the address of one it closed).
void watchDisplay(::Display* display)
{
    static const auto setEventHook = reinterpret_cast<SetEventHook>(x11Function("XESetWireToEvent"));
    if (setEventHook == nullptr)
        return;
    auto& watch = DisplayWatch::get();
    const auto previous = setEventHook(display, MotionNotify, &noteEvent);
    if (previous == &noteEvent)
        return;
    watch.previousEvent[MotionNotify] = previous;
    watch.buttons = -1;
    for (const int type : {ButtonPress, ButtonRelease, EnterNotify, LeaveNotify})
        watch.previousEvent[type] = setEventHook(display, type, &noteEvent);
}

// Looks at every event in Xlib's queue, taking none; reads what the server sent meanwhile without waiting
// for more, and sends what Xlib holds back.
Bool noteRelease(::Display*, XEvent* event, XPointer found)
{
    if (event->type == ButtonRelease && found != nullptr)
        *reinterpret_cast<bool*>(found) = true;
    return False;
}

bool readWaiting(::Display* display, bool* releaseFound)
{
    static const auto checkIfEvent = reinterpret_cast<CheckIfEvent>(x11Function("XCheckIfEvent"));
    if (checkIfEvent == nullptr)
        return false;
    XEvent event;
    checkIfEvent(display, &event, &noteRelease, reinterpret_cast<XPointer>(releaseFound));
    return true;
}

bool releaseQueued(::Display* display)
{
    bool found = false;
    if (!readWaiting(display, &found))
        // Without a look inside, any waiting event may be the release.
        return juce::X11Symbols::getInstance()->xEventsQueued(display, QueuedAlready) > 0;
    return found;
}
} // namespace

void prepareWindowSystem()
{
    auto* display = juceDisplay(true);
    if (display == nullptr)
        return;
    using Atoms = juce::XWindowSystemUtilities::Atoms;
    // JUCE read these once, when it opened the display, and keeps 0 for those that did not exist.
    auto& atoms = const_cast<Atoms&>(juce::XWindowSystem::getInstance()->getAtoms());
    const std::pair<Atom*, const char*> wanted[] = {
        {&atoms.protocols, "WM_PROTOCOLS"},
        {&atoms.protocolList[Atoms::TAKE_FOCUS], "WM_TAKE_FOCUS"},
        {&atoms.protocolList[Atoms::DELETE_WINDOW], "WM_DELETE_WINDOW"},
        {&atoms.protocolList[Atoms::PING], "_NET_WM_PING"},
        {&atoms.changeState, "WM_CHANGE_STATE"},
        {&atoms.state, "WM_STATE"},
        {&atoms.windowType, "_NET_WM_WINDOW_TYPE"},
        {&atoms.windowState, "_NET_WM_STATE"},
        {&atoms.windowStateHidden, "_NET_WM_STATE_HIDDEN"},
    };
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    for (const auto& [atom, name] : wanted)
        if (*atom == None)
            *atom = Atoms::getCreating(display, name);
    watchDisplay(display);
}

unsigned long settleEditorWindow(juce::ComponentPeer& peer)
{
    auto* display = juceDisplay(false);
    const ::Window window = windowOf(peer);
    if (display == nullptr || window == 0)
        return None;
    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;

    // X's first millisecond: earlier than any focus change, so a focus request at it does nothing.
    const long earliest = 1;
    x->xChangeProperty(display, window, juce::XWindowSystem::getInstance()->getAtoms().userTime, XA_CARDINAL,
                       32, PropModeReplace, reinterpret_cast<const unsigned char*>(&earliest), 1);

    XWindowAttributes attributes;
    if (x->xGetWindowAttributes(display, window, &attributes) == 0)
        return None;
    x->xSelectInput(display, window, attributes.your_event_mask & ~(KeyPressMask | KeyReleaseMask));
    if (attributes.screen == nullptr || attributes.visual == nullptr)
        return None;
    const Colormap made = attributes.colormap;
    const Colormap shared = DefaultColormapOfScreen(attributes.screen);
    if (made == None || made == shared)
        return None;
    // The default colormap serves only windows of the default visual; another visual's colormap can go
    // only with its window.
    static const auto setWindowColormap =
        reinterpret_cast<SetWindowColormap>(x11Function("XSetWindowColormap"));
    if (setWindowColormap == nullptr ||
        attributes.visual->visualid != DefaultVisualOfScreen(attributes.screen)->visualid)
        return made;
    setWindowColormap(display, window, shared);
    x->xFreeColormap(display, made);
    return None;
}

void releaseEditorWindow(unsigned long colormap)
{
    auto* display = juceDisplay(false);
    if (display == nullptr || colormap == None)
        return;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    juce::X11Symbols::getInstance()->xFreeColormap(display, colormap);
}

bool dragShowsRelease()
{
    auto* display = juceDisplay(false);
    if (display == nullptr)
        return platformSaysReleased();
    // Held, or nothing known yet.
    if (DisplayWatch::get().buttons.load() != 0)
        return false;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    return !releaseQueued(display);
}

bool pointerReleaseMissed()
{
    auto* display = juceDisplay(false);
    if (display == nullptr)
        return platformSaysReleased();
    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x0 = 0, y0 = 0;
    unsigned int mask = 0;
    if (!x->xQueryPointer(display, x->xRootWindow(display, x->xDefaultScreen(display)), &root, &child, &rootX,
                          &rootY, &x0, &y0, &mask))
        return false;
    if ((mask & buttonMasks) != 0)
        return false;
    return !releaseQueued(display);
}
#else
void prepareWindowSystem() {}
unsigned long settleEditorWindow(juce::ComponentPeer&) { return 0; }
void releaseEditorWindow(unsigned long) {}
bool dragShowsRelease() { return platformSaysReleased(); }
bool pointerReleaseMissed() { return platformSaysReleased(); }
#endif
