#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

class TWScale;

// Reader of Scala ".scl" tuning files. A file is parsed into Contents first and applied to a scale only when
// it held at least one pitch, so a broken file never destroys the scale in use.
class TWScaleFile
{
public:
    // One pitch line: a value in cents, or a ratio of two positive integers.
    struct Pitch
    {
        bool isCents = false;
        double cents = 0.0;
        uint32_t numerator = 1;
        uint32_t denominator = 1;
    };

    struct Contents
    {
        juce::String description;
        std::vector<Pitch> pitches;
    };

    // Limits for files that come from outside: larger files and further pitches are not read.
    static constexpr juce::int64 maxFileBytes = 1 << 20;
    static constexpr size_t maxPitches = 1024;
    static constexpr double maxAbsCents = 1.0e5;

    // Parses Scala text: lines split at LF, CR or CRLF; lines starting with "!" are comments; the first other
    // line is the description, the second the note count (not read), every later one a pitch. Returns true
    // when at least one pitch was read.
    static bool parse(const juce::String& text, Contents& out);

    // A file's bytes as text: UTF-16 after its byte-order mark, else UTF-8 (a mark skipped), else
    // Windows-1252.
    static juce::String decodeText(const void* data, size_t size);

    // Reads a regular file of at most maxFileBytes and parses it. Anything else (a FIFO or a device) is
    // refused unopened, and also when it was renamed into the file's place in between: the file is opened
    // without waiting and what was opened is checked again.
    static bool readFile(const juce::File& file, Contents& out);

    // Makes the scale hold the parsed contents: description, name, ratios, pitch table and default key map.
    static void applyTo(const Contents& contents, const juce::String& name, TWScale& scale);
};
