// JUCE's way of reaching its X display from outside its own module.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/TWWindowSystem.h"
#include "foundation/TWModuleObjects.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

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

namespace juce
{
// JUCE's record of the peer that owns a window (XFindContext); not part of JUCE's headers.
extern XContext windowHandleXContext;
} // namespace juce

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
using ErrorHook = Bool (*)(::Display*, XErrorEvent*, xError*);
using SetEventHook = EventHook (*)(::Display*, int, EventHook);
using SetErrorHook = ErrorHook (*)(::Display*, int, ErrorHook);

constexpr unsigned int buttonMasks = Button1Mask | Button2Mask | Button3Mask;
constexpr long keyMasks = KeyPressMask | KeyReleaseMask;
// Vanished windows remembered, the latest last: far more than a host has editors open.
constexpr size_t maxVanished = 64;

// What Xlib's hooks on JUCE's display note while Xlib reads the connection, on whichever thread reads it,
// with the display locked. The hooks are set with JUCE's display lock held, so no other thread is in
// Xlib meanwhile; the lists have a lock of their own, never held across an Xlib call. Kept until the code
// goes: Xlib may read the connection until JUCE closes it.
struct DisplayWatch
{
    EventHook previousEvent[LASTEvent] = {};
    ErrorHook previousError[256] = {};
    // The buttons held after the newest pointer event read; -1 until one is read.
    std::atomic<int> buttons{-1};
    // Presses read that were made with no button held, and their count when the latest drag's press was
    // handled (message thread).
    std::atomic<unsigned> freshPresses{0};
    unsigned pressesAtDrag = 0;
    std::mutex lock;
    // Editor windows until their destruction, with what to do on the message thread when another client
    // destroys one while its editor is open.
    std::vector<std::pair<::Window, std::function<void()>>> watched;
    // Editor windows destroyed: requests on them can only fail.
    std::vector<::Window> vanished;
    // Graphics contexts asked for on a vanished window, which the server never made: freeing one fails.
    unsigned gcsNeverMade = 0;

    static DisplayWatch& get()
    {
        static auto* watch = TWModuleObjects::keep(new DisplayWatch());
        return *watch;
    }

    bool hasVanished(unsigned long window)
    {
        const std::lock_guard<std::mutex> guard(lock);
        return std::find(vanished.begin(), vanished.end(), window) != vanished.end();
    }

    // Whether the error answers a request made on a vanished window (noting a graphics context it failed to
    // make), or the freeing of such a context.
    bool followsVanished(const XErrorEvent& error)
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (std::find(vanished.begin(), vanished.end(), error.resourceid) != vanished.end())
        {
            if (error.request_code == X_CreateGC)
                ++gcsNeverMade;
            return true;
        }
        if (error.error_code != BadGC || error.request_code != X_FreeGC || gcsNeverMade == 0)
            return false;
        --gcsNeverMade;
        return true;
    }
};

unsigned int maskOf(unsigned int button)
{
    return button >= 1 && button <= 5 ? Button1Mask << (button - 1) : 0;
}

// A press made with no button held: the first of a new drag, after a release.
bool isFreshPress(const XEvent& event)
{
    return event.type == ButtonPress && (event.xbutton.state & buttonMasks) == 0 &&
           (maskOf(event.xbutton.button) & buttonMasks) != 0;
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
        if (isFreshPress(*event))
            ++watch.freshPresses;
        watch.buttons = (int)((event->xbutton.state | maskOf(event->xbutton.button)) & buttonMasks);
        break;
    case ButtonRelease:
        watch.buttons = (int)(event->xbutton.state & ~maskOf(event->xbutton.button) & buttonMasks);
        break;
    case EnterNotify:
    case LeaveNotify:
        watch.buttons = (int)(event->xcrossing.state & buttonMasks);
        break;
    case DestroyNotify:
    {
        const ::Window window = event->xdestroywindow.window;
        std::function<void()> whenVanished;
        {
            const std::lock_guard<std::mutex> guard(watch.lock);
            const auto found = std::find_if(watch.watched.begin(), watch.watched.end(),
                                            [window](const auto& entry) { return entry.first == window; });
            if (found == watch.watched.end())
                break;
            if (watch.vanished.size() >= maxVanished)
                watch.vanished.erase(watch.vanished.begin());
            watch.vanished.push_back(window);
            whenVanished = std::move(found->second);
            watch.watched.erase(found);
        }
        // Whoever reads the event: JUCE itself ignores it.
        if (whenVanished)
            juce::MessageManager::callAsync(std::move(whenVanished));
        break;
    }
    default:
        break;
    }
    return True;
}

// An error about a vanished editor window answers a request sent before the editor knew (JUCE may be
// painting into it on its own thread as it goes), and the graphics context JUCE asked for there fails
// again when JUCE frees it: the host is not told (False drops it before Xlib's error handler).
Bool noteError(::Display* display, XErrorEvent* error, xError* wire)
{
    auto& watch = DisplayWatch::get();
    if (watch.followsVanished(*error))
        return False;
    const auto previous = watch.previousError[error->error_code];
    return previous != nullptr ? previous(display, error, wire) : True;
}

// Sets the hooks on JUCE's display, once per display; JUCE's display lock held. A display that does not
// have them is a new connection (JUCE may open one at the address of one it closed): what was noted
// belongs to the old one, whose window numbers the new one may use again.
void watchDisplay(::Display* display)
{
    static const auto setEventHook = reinterpret_cast<SetEventHook>(x11Function("XESetWireToEvent"));
    static const auto setErrorHook = reinterpret_cast<SetErrorHook>(x11Function("XESetWireToError"));
    if (setEventHook == nullptr || setErrorHook == nullptr)
        return;
    auto& watch = DisplayWatch::get();
    const auto previous = setEventHook(display, MotionNotify, &noteEvent);
    if (previous == &noteEvent)
        return;
    watch.previousEvent[MotionNotify] = previous;
    watch.buttons = -1;
    for (const int type : {ButtonPress, ButtonRelease, EnterNotify, LeaveNotify})
        watch.previousEvent[type] = setEventHook(display, type, &noteEvent);
    {
        const std::lock_guard<std::mutex> guard(watch.lock);
        watch.watched.clear();
        watch.vanished.clear();
        watch.gcsNeverMade = 0;
    }
    watch.previousEvent[DestroyNotify] = setEventHook(display, DestroyNotify, &noteEvent);
    for (const int code : {BadWindow, BadDrawable, BadGC})
        watch.previousError[code] = setErrorHook(display, code, &noteError);
}

// What Xlib's queue holds, in its order.
struct QueueLook
{
    bool release = false;            // a release
    bool releaseBeforePress = false; // a release before any fresh press
    unsigned freshPresses = 0;
};

// Looks at every event in Xlib's queue, taking none; reads what the server sent meanwhile without waiting
// for more, and sends what Xlib holds back.
Bool lookAtQueue(::Display*, XEvent* event, XPointer arg)
{
    if (arg == nullptr)
        return False;
    auto& look = *reinterpret_cast<QueueLook*>(arg);
    if (event->type == ButtonRelease)
    {
        look.release = true;
        look.releaseBeforePress = look.releaseBeforePress || look.freshPresses == 0;
    }
    else if (isFreshPress(*event))
        ++look.freshPresses;
    return False;
}

bool readWaiting(::Display* display, QueueLook* look)
{
    static const auto checkIfEvent = reinterpret_cast<CheckIfEvent>(x11Function("XCheckIfEvent"));
    if (checkIfEvent == nullptr)
        return false;
    XEvent event;
    checkIfEvent(display, &event, &lookAtQueue, reinterpret_cast<XPointer>(look));
    return true;
}

bool releaseQueued(::Display* display)
{
    QueueLook look;
    if (!readWaiting(display, &look))
        // Without a look inside, any waiting event may be the release.
        return juce::X11Symbols::getInstance()->xEventsQueued(display, QueuedAlready) > 0;
    return look.release;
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

TWEditorWindow settleEditorWindow(juce::ComponentPeer& peer, std::function<void()> whenVanished)
{
    auto* display = juceDisplay(false);
    const ::Window window = windowOf(peer);
    if (display == nullptr || window == 0)
        return {};
    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    watchDisplay(display);
    TWEditorWindow settled{window, None};
    {
        auto& watch = DisplayWatch::get();
        const std::lock_guard<std::mutex> guard(watch.lock);
        watch.watched.emplace_back(window, std::move(whenVanished));
    }

    // X's first millisecond: earlier than any focus change, so a focus request at it does nothing.
    const long earliest = 1;
    x->xChangeProperty(display, window, juce::XWindowSystem::getInstance()->getAtoms().userTime, XA_CARDINAL,
                       32, PropModeReplace, reinterpret_cast<const unsigned char*>(&earliest), 1);

    XWindowAttributes attributes;
    if (x->xGetWindowAttributes(display, window, &attributes) == 0)
        return settled;
    settled.events = attributes.your_event_mask & ~keyMasks;
    x->xSelectInput(display, window, settled.events);
    if (attributes.screen == nullptr || attributes.visual == nullptr)
        return settled;
    const Colormap made = attributes.colormap;
    const Colormap shared = DefaultColormapOfScreen(attributes.screen);
    if (made == None || made == shared)
        return settled;
    // The default colormap serves only windows of the default visual; another visual's colormap can go
    // only with its window.
    static const auto setWindowColormap =
        reinterpret_cast<SetWindowColormap>(x11Function("XSetWindowColormap"));
    if (setWindowColormap == nullptr ||
        attributes.visual->visualid != DefaultVisualOfScreen(attributes.screen)->visualid)
    {
        settled.colormap = made;
        return settled;
    }
    setWindowColormap(display, window, shared);
    x->xFreeColormap(display, made);
    return settled;
}

void takeKeys(const TWEditorWindow& settled, bool take)
{
    auto* display = juceDisplay(false);
    if (display == nullptr || settled.window == 0 || settled.events == 0 ||
        DisplayWatch::get().hasVanished(settled.window))
        return;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    juce::X11Symbols::getInstance()->xSelectInput(display, settled.window,
                                                  settled.events | (take ? keyMasks : 0));
}

void releaseEditorWindow(TWEditorWindow& settled)
{
    auto* display = juceDisplay(false);
    if (display != nullptr && settled.window != 0)
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        if (settled.colormap != None)
            juce::X11Symbols::getInstance()->xFreeColormap(display, settled.colormap);
        // Still watched until it goes: a host that destroyed its window and closes the editor at once has
        // JUCE destroy a window that is no more, and the server's word on that comes before its errors.
        auto& watch = DisplayWatch::get();
        const std::lock_guard<std::mutex> guard(watch.lock);
        for (auto& entry : watch.watched)
            if (entry.first == settled.window)
                entry.second = nullptr;
    }
    settled = {};
}

bool editorWindowVanished(const TWEditorWindow& settled)
{
    auto* display = juceDisplay(false);
    if (display == nullptr || settled.window == 0)
        return false;
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        readWaiting(display, nullptr);
    }
    return DisplayWatch::get().hasVanished(settled.window);
}

void forgetVanishedWindow(const TWEditorWindow& settled)
{
    auto* display = juceDisplay(false);
    if (display == nullptr || settled.window == 0)
        return;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    // A window no peer owns is one JUCE's window destruction leaves alone: it sends nothing.
    juce::X11Symbols::getInstance()->xDeleteContext(display, settled.window, juce::windowHandleXContext);
    // Where JUCE paints through shared memory it paints a window again only once the server has finished
    // its last paint there, which it now never does.
    juce::XWindowSystem::getInstance()->addPendingPaintForWindow(settled.window);
}

bool dragShowsRelease()
{
    auto* display = juceDisplay(false);
    if (display == nullptr)
        return platformSaysReleased();
    auto& watch = DisplayWatch::get();
    // Held, or nothing known yet, and no new press read since the drag's.
    if (watch.buttons.load() != 0 && watch.freshPresses.load() == watch.pressesAtDrag)
        return false;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    QueueLook look;
    if (!readWaiting(display, &look))
        return watch.buttons.load() == 0 &&
               juce::X11Symbols::getInstance()->xEventsQueued(display, QueuedAlready) == 0;
    // A new press no longer waiting was handed over as part of the drag: the drag's release came before it
    // and was not seen.
    if (watch.freshPresses.load() - watch.pressesAtDrag > look.freshPresses)
        return true;
    // The drag's release comes before the next press, if it comes at all.
    if (look.freshPresses > 0)
        return !look.releaseBeforePress;
    return watch.buttons.load() == 0 && !look.release;
}

void pressHandled()
{
    auto& watch = DisplayWatch::get();
    watch.pressesAtDrag = watch.freshPresses.load();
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
TWEditorWindow settleEditorWindow(juce::ComponentPeer&, std::function<void()>) { return {}; }
void takeKeys(const TWEditorWindow&, bool) {}
void releaseEditorWindow(TWEditorWindow& settled) { settled = {}; }
bool editorWindowVanished(const TWEditorWindow&) { return false; }
void forgetVanishedWindow(const TWEditorWindow&) {}
bool dragShowsRelease() { return platformSaysReleased(); }
void pressHandled() {}
bool pointerReleaseMissed() { return platformSaysReleased(); }
#endif
