#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// What the editor does around JUCE's Linux window code, which was written for applications and falls
// short for a plug-in inside a host's window. All of it acts on JUCE's own X display connection, on the
// message thread, and does nothing where JUCE has no X display. Over a remote connection every question
// to the X server costs a network round trip on the host's GUI thread: only pointerReleaseMissed and
// settleEditorWindow ask one.

// Makes sure the window-manager atoms that JUCE's window code uses exist, and that JUCE holds them. Where
// no window manager ever ran they do not exist, JUCE takes atom 0 for them, and the X server answers the
// window's requests with errors, which kill a host that keeps Xlib's default error handler. Interning an
// atom is harmless to the server and to every other client. Also starts following, as Xlib reads them,
// the pointer's buttons and the destruction of editor windows (see below). Call before the editor's
// window is made.
void prepareWindowSystem();

// An editor window as settleEditorWindow left it.
struct TWEditorWindow
{
    unsigned long window = 0;   // the X window; 0 where there is none
    unsigned long colormap = 0; // a colormap to free with the window; 0 when none is left to free
    long events = 0;            // the events the window asks for: JUCE's, keys left out
};

// Settles the window JUCE made for an editor, once it has one:
// - it takes no keys: a key typed with the pointer over it goes to the window holding the keyboard focus
//   (the host's), exactly as if the editor were not there. The X server hands a key to the deepest window
//   under the pointer inside the focused one that asks for keys, and JUCE's windows ask for them;
// - it takes no keyboard focus: JUCE's window asks for the focus on every press, at the time its
//   _NET_WM_USER_TIME property gives; the earliest time there is makes the X server ignore the request,
//   so the focus stays with the window that held it;
// - the colormap JUCE made for it, which JUCE never frees, goes: at once when the window's visual is the
//   screen's default one, whose colormap the window then uses; otherwise it is kept for
//   releaseEditorWindow to free when the window goes;
// - its destruction by another client is watched for (editorWindowVanished): whenVanished then runs on
//   the message thread, once Xlib has read the server's word, whoever read it.
TWEditorWindow settleEditorWindow(juce::ComponentPeer& peer, std::function<void()> whenVanished);
// Lets the window take the keys typed with the pointer over it, or gives them up again: while a menu of the
// editor is open, JUCE hands such keys to the menu (Escape closes it, the arrows and Return choose). Sends
// one request and waits for no answer.
void takeKeys(const TWEditorWindow& window, bool take);
// Frees what settleEditorWindow left for when the editor's window goes; whenVanished will not run.
void releaseEditorWindow(TWEditorWindow& window);

// Whether the window is gone: another client destroyed it, as a host's toolkit does with the window it
// gave the editor, which takes the editor's window along. X says so (DestroyNotify) whoever reads the
// event; this reads what the server sent without waiting for anything, so it knows at once. From then on
// an error the server answers a request on that window with (one sent before the editor knew) never
// reaches the host's error handler.
bool editorWindowVanished(const TWEditorWindow& window);
// Makes JUCE forget a vanished window, so that removing its peer (next) sends nothing to the server about
// it, and paints nothing more into it meanwhile where that can be held back.
void forgetVanishedWindow(const TWEditorWindow& window);

// Whether the pointer event being handled says that the buttons were let go while a press still counts
// as held: its release went to another window, or to none (the window was hidden, or another client took
// the pointer), and the pointer now moves with no button down. On X, the state the X server sent with the
// newest pointer event read, and no release waiting to be handled: no request, no round trip. Without X,
// the platform's own word on the buttons (JUCE's real-time modifiers) when it has one. A new press (one
// made with no button held) read since the drag's own press says so too, unless the drag's release waits
// before it: JUCE, which did not see that release either, hands such a press and what follows over as part
// of the old drag, with the button held.
bool dragShowsRelease();
// The press that starts a drag is being handled, before its first drag (what dragShowsRelease compares
// with).
void pressHandled();

// Whether the pointer's buttons are all up although no release waits to be handled: asks the X server
// for the pointer's state (a round trip); every event the server sent before its answer is then in
// Xlib's queue, so a release that is on its way is found there. Without X, as dragShowsRelease.
bool pointerReleaseMissed();
