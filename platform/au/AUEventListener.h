#pragma once

#include "platform/au/AUTypes.h"

namespace au
{
// Posts an Audio Unit event (a parameter change or an edit gesture) to whoever listens in the process.
// May be called from any thread.
OSStatus AUEventListenerNotify(void* sendingListener, void* sendingObject, const AudioUnitEvent* event);

// Where posted events go: a host's listener machinery, or a test. Null drops them (the default).
using AUEventSink = void (*)(void* userData, const AudioUnitEvent& event);
void setAUEventSink(AUEventSink sink, void* userData);
} // namespace au
