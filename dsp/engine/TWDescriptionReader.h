#pragma once

#include <juce_core/juce_core.h>

// Reading rules of the graph description text. JUCE's own lookups do not fit them: attribute lookup
// is case-sensitive, hasTagName asserts on a case mismatch, and String::getDoubleValue/getIntValue
// accept "inf", "nan" and a leading "+". Everything here is independent of the C locale.
class TWDescriptionReader
{
public:
    // True when the element's tag equals tag, compared without regard to letter case.
    static bool tagIs(const juce::XmlElement& element, const char* tag);

    // The first attribute (in document order) whose name equals name without regard to case,
    // or nullptr when the element has none.
    static const juce::String* findAttribute(const juce::XmlElement& element, const char* name);

    // The value of findAttribute, or the empty text when the attribute is absent.
    static juce::String attribute(const juce::XmlElement& element, const char* name);

    // A number: white space, optional sign, digits with optional "." and fraction, optional
    // exponent. Reading stops at the first character that does not fit; no number gives 0.
    static double readNumber(const char* text);
    static double readNumber(const juce::String& text);

    // An integer: white space, optional "-", decimal digits; anything else ends it ("+1" and
    // "true" give 0, "1.0" gives 1). Out-of-range values saturate.
    static int readInteger(const char* text);
    static int readInteger(const juce::String& text);
};
