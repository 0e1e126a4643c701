#include "plugin/TWStateTextScanner.h"

#include <cstring>

const char* TWStateTextScanner::findProblem(const juce::String& text)
{
    const juce::CharPointer_UTF8 start = text.getCharPointer();
    const auto bytes = ::strnlen(start.getAddress(), (size_t)maxBytes + 1);
    if (bytes > (size_t)maxBytes)
        return "too large";
    // The parser steps over a sequence by its first byte alone, so a broken one would take it past the
    // end of the text.
    if (!juce::CharPointer_UTF8::isValidString(start.getAddress(), (int)bytes))
        return "not UTF-8";
    int elements = 0;
    int attributes = 0;
    // Characters read since the first '&' still waiting for its ';', or -1.
    int referenceChars = -1;
    for (auto p = start;;)
    {
        const auto c = p.getAndAdvance();
        if (c == 0)
            break;
        if (referenceChars >= 0 && ++referenceChars > maxReferenceChars)
            return "'&' without ';'";
        if (c == '&' && referenceChars < 0)
            referenceChars = 0;
        else if (c == ';')
            referenceChars = -1;
        else if (c == '=' && ++attributes > maxAttributes)
            return "too many attributes";
        else if (c == '<')
        {
            const auto next = *p;
            if (next == '!')
            {
                // Comments only: no document type, no character data.
                if (p[1] != '-' || p[2] != '-')
                    return "markup a state never holds";
            }
            else if (next != '/' && next != '?' && ++elements > maxElements)
                return "too many elements";
        }
    }
    return referenceChars >= 0 ? "'&' without ';'" : nullptr;
}
