#include "plugin/TWStateTextScanner.h"

const char* TWStateTextScanner::findProblem(const juce::String& text)
{
    const juce::CharPointer_UTF8 start = text.getCharPointer();
    int elements = 0;
    int attributes = 0;
    // Characters read since the first '&' still waiting for its ';', or -1.
    int referenceChars = -1;
    for (auto p = start;;)
    {
        if (p.getAddress() - start.getAddress() > maxBytes)
            return "too large";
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
