#pragma once

#include <juce_core/juce_core.h>

// Bounds on XML text from outside (host chunks, preset files, clipboard text, graph descriptions), checked
// in linear time before JUCE's XML parser sees it. The scanner walks the text as that parser walks it (the
// same steps, the same character tests, the same loose decoding of UTF-8), building nothing, and stops where
// the parser would hurt: it recurses once per nested element, loops for ever on a processing instruction
// before character data, rescans the rest of the text at every '&' that has no ';' after it, turns an
// entity name that starts with '<' into elements, expands what a document type's internal subset declares,
// copies an attribute value whole for every piece it appends to it, and makes a string for every reference
// in character data. Comments, processing instructions that no character data follows, CDATA sections and
// a document type without an internal subset are harmless; a state is held to what its writer writes (one
// XML declaration before the element, no CDATA).
class TWXmlTextScanner
{
public:
    // A state is one element with a few attributes.
    static constexpr int maxBytes = 1 << 20;
    // Elements the parser would make (nesting stays within this too).
    static constexpr int maxElements = 16;
    // Attributes the parser would make.
    static constexpr int maxAttributes = 1024;
    // Characters from an '&' to its ';' ("&#1114111;" is the longest reference a writer makes).
    static constexpr int maxReferenceChars = 16;
    // The parser's work on references, counted over the whole text in bytes copied: it appends the pieces
    // of an attribute value (a run of text or one reference each) one at a time, each costing the value's
    // length so far plus a fixed overhead, and makes a string of its own for each reference in character
    // data, which costs that overhead.
    static constexpr juce::int64 maxReferenceWork = juce::int64{32} << 20;
    static constexpr int pieceOverhead = 256;

    struct Limits
    {
        int bytes;
        int elements;
        // Elements inside elements: the parser, and whoever walks what it made, recurse once per level.
        int depth;
        int attributes;
        // Processing instructions anywhere and CDATA sections are taken, as they are in any document the
        // parser reads safely; otherwise only an XML declaration before the element.
        bool anyHarmlessMarkup;
    };
    static constexpr Limits stateLimits{maxBytes, maxElements, maxElements, maxAttributes, false};
    // A graph description is a tree of some hundred elements, a few levels deep (containers in containers),
    // written by hand or by tools. Each attribute value costs the reference work a piece: no more attributes
    // than that work allows.
    static constexpr Limits descriptionLimits{4 << 20, 1 << 16, 64, (int)(maxReferenceWork / pieceOverhead),
                                              true};

    // Null when the text may be parsed, else a short reason.
    static const char* findProblem(const juce::String& text, const Limits& limits = stateLimits);
};
