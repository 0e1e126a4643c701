#pragma once

#include <juce_core/juce_core.h>

// Bounds on state text from outside (host chunks, preset files, clipboard text), checked
// in linear time before JUCE's XML parser sees it. That parser recurses once per nested element (also for
// elements in an entity's name), steps over a UTF-8 sequence by its first byte alone, expands entities that a
// document type declares without limit, and rescans the rest of the text at every '&' that has no ';' after
// it; the state itself is one element with a few attributes. The text is read as the parser reads it, so
// encodings it decodes loosely count the same.
class TWStateTextScanner
{
public:
    static constexpr int maxBytes = 1 << 20;
    // Every '<' that may open an element counts, wherever it stands, so nesting stays within this too.
    static constexpr int maxElements = 16;
    // Every '=' counts: the parser makes no attribute without one.
    static constexpr int maxAttributes = 1024;
    // Characters from an '&' to its ';' ("&#1114111;" is the longest reference a writer makes).
    static constexpr int maxReferenceChars = 16;

    // Null when the text may be parsed, else a short reason.
    static const char* findProblem(const juce::String& text);
};
