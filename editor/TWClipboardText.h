#pragma once

#include <juce_core/juce_core.h>

// What the system clipboard holds for a paste: its text, or why there is none to take.
struct TWClipboardText
{
    enum class Kind
    {
        text,
        nothing,  // the clipboard is empty or holds no text
        tooLarge, // more than the reader takes
    };
    Kind kind = Kind::nothing;
    juce::String text;

    // How long a paste waits for another program that holds the clipboard to hand over its text, as
    // desktop programs wait: a busy program answers late, a hung one never.
    static constexpr int ownerWaitMilliseconds = 1000;

    // The clipboard's text, when it is at most maxBytes of UTF-8. On X only the clipboard is read, never
    // the selection of whatever text was last marked (PRIMARY), which JUCE's reader falls back to when the
    // clipboard is empty or its text did not come in one piece. The wait for the clipboard's owner ends as
    // soon as it answers, or after waitMilliseconds. Message thread only.
    static TWClipboardText read(int maxBytes, int waitMilliseconds = ownerWaitMilliseconds);
};
