#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace twtest
{
// State texts shaped to hurt a host that parses them: each must be refused without changing anything.
struct HostileState
{
    const char* shape;
    juce::String text;
};
std::vector<HostileState> hostileStates();

// The text in JUCE's binary state wrapper (magic number, length, the text's bytes as they are, a zero), as
// a host hands over a saved chunk.
juce::MemoryBlock wrapStateText(const juce::String& text);

// Runs f to its end on a thread with a 1 MB stack, as small as hosts give their threads.
void runOnSmallStack(const std::function<void()>& f);
} // namespace twtest
