/*
 * Holds one process-wide event sink, a function plus its user data, behind a mutex. Posting
 * forwards each event to the current sink, and setting the sink replaces both parts together.
 */
#include "platform/au/AUEventListener.h"

#include <mutex>

namespace au
{
namespace
{
std::mutex sinkLock;
AUEventSink currentSink = nullptr;
void* currentUserData = nullptr;
} // namespace

OSStatus AUEventListenerNotify(void*, void*, const AudioUnitEvent* event)
{
    if (event == nullptr)
        return Err::param;
    std::lock_guard<std::mutex> lock(sinkLock);
    if (currentSink != nullptr)
        currentSink(currentUserData, *event);
    return Err::none;
}

void setAUEventSink(AUEventSink sink, void* userData)
{
    std::lock_guard<std::mutex> lock(sinkLock);
    currentSink = sink;
    currentUserData = userData;
}
} // namespace au
