#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace au
{
// A property-list value: a dictionary with string keys, an array, a string, binary data, an integer, a
// real, a boolean or a date (kept as its text). It is a plain value type; copies are deep. It reads and
// writes the XML property-list format that preset files use.
//
// Reading is meant for files from anywhere: it parses text only (no DTD or external entity is ever
// loaded; a document type with an internal subset is refused), and bounds the input size, the number of
// values and the nesting.
class PlistValue
{
public:
    enum class Type
    {
        invalid,
        dictionary,
        array,
        string,
        data,
        integer,
        real,
        boolean,
        date
    };

    static constexpr size_t maxXmlBytes = 16u << 20;
    static constexpr int maxDepth = 64;
    static constexpr size_t maxValues = 256u * 1024u;

    PlistValue() = default;
    static PlistValue makeDictionary();
    static PlistValue makeArray();
    static PlistValue makeString(const juce::String& text);
    static PlistValue makeData(const void* bytes, size_t size);
    static PlistValue makeData(const juce::MemoryBlock& bytes);
    static PlistValue makeInteger(int64_t value);
    static PlistValue makeReal(double value);
    static PlistValue makeBoolean(bool value);
    static PlistValue makeDate(const juce::String& isoText);

    Type getType() const { return type; }
    bool isValid() const { return type != Type::invalid; }
    bool isDictionary() const { return type == Type::dictionary; }

    // Typed views of this value: null (or false) when it is of another type.
    const juce::String* asString() const;
    const juce::MemoryBlock* asData() const;
    bool asInteger(int64_t& out) const;
    bool asReal(double& out) const;
    bool asBoolean(bool& out) const;

    // Dictionary access; keys stay sorted. Lookups on a value that is not a dictionary find nothing.
    const PlistValue* find(const juce::String& key) const;
    // Sets or replaces the entry (a value that is not a dictionary becomes an empty one first).
    void set(const juce::String& key, PlistValue value);
    bool remove(const juce::String& key);
    // The entry when it exists and has the asked type, else null.
    const juce::String* getString(const juce::String& key) const;
    const juce::MemoryBlock* getData(const juce::String& key) const;
    bool getInteger(const juce::String& key, int64_t& out) const;
    juce::StringArray getKeys() const;

    // Array access.
    void append(PlistValue value);
    const PlistValue* at(size_t index) const;

    // Entries of a dictionary or items of an array; 0 for other types.
    size_t size() const;

    bool operator==(const PlistValue& other) const;
    bool operator!=(const PlistValue& other) const { return !(*this == other); }

    // The value as an XML property-list document (UTF-8). An invalid value writes nothing.
    juce::MemoryBlock toXml() const;
    // Parses an XML property-list document. On failure out is invalid and error (when given) says why.
    static bool fromXml(const void* text, size_t size, PlistValue& out, juce::String* error = nullptr);

private:
    struct Entry;

    Type type = Type::invalid;
    int64_t integerValue = 0;
    double realValue = 0.0;
    bool booleanValue = false;
    juce::String text;
    juce::MemoryBlock bytes;
    std::vector<PlistValue> items;
    std::vector<Entry> entries;

    friend class PlistXmlReader;
    friend class PlistXmlWriter;
};

struct PlistValue::Entry
{
    juce::String key;
    PlistValue value;
};
} // namespace au
