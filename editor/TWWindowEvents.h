#pragma once

// Hands JUCE's windows the window system's events that JUCE has read but left waiting. On Linux, JUCE
// dispatches X events only when its display connection has unread data; a call of its own that waits
// for the X server's reply (the check for finished shared-memory paints, a pointer query) reads every
// event that came before the reply into Xlib's queue, where it stays until the next byte arrives. With the
// pointer at rest that may be never: a release, or the pointer leaving, would not be seen. Message thread
// only; does nothing where JUCE has no X display, and dispatches from the message loop, not from within
// the caller.
void dispatchWaitingWindowEvents();
