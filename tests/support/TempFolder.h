#pragma once

#include <juce_core/juce_core.h>

namespace twtest
{
// A new empty folder in the temporary directory, named prefix plus a part of its own, made in one step:
// test processes that run side by side never share one. A null file (and a failed test) when none can be
// made.
juce::File makeTempFolder(const char* prefix);
} // namespace twtest
